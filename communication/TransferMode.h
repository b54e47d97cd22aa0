#pragma once

// The `mode` of the list transfers, IxtFDTCommClientTransferParamList and IxtFDTCommClientTransferParamList2.
enum TransferMode : long
{
    // TransferParameters
    TransferFromDevice = -1,
    TransferToDevice = 0,

    // TransferParameterList, which always writes
    TransferDataSet = -1,
};
