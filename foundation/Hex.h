#pragma once

// Bytes, bits and values as hexadecimal text: two upper-case digits a byte, read in either case.

#include "platform/Variant.h"

#include <span>
#include <vector>

using CByteBuffer = std::vector<BYTE>;

enum ByteOrderFlags : ULONG
{
    MostSignificantFirst = 0,
    LeastSignificantFirst = 0x1,
    SwapWords = 0x2, // the 16-bit halves of a 4-byte value are exchanged
};

// E_INVALIDARG for no bytes.
HRESULT BytesToHexString(std::span<const BYTE> bytes, Bstr& hex);

// The number of bytes written, or -1, with nothing written, for a bad text or too small a buffer.
int HexStringToBytes(TextView hex, std::span<BYTE> buffer) noexcept;

// At most one DP-V1 record of 256 bytes. `size` receives the byte count, also with E_OUTOFMEMORY for too small a
// buffer.
HRESULT ParseHexString(TextView hex, std::span<BYTE> buffer, ULONG& size) noexcept;

// Lenient: a value that is no byte array gives an empty text instead of E_INVALIDARG.
HRESULT ByteArrayToHexString(const VARIANT& bytes, Bstr& hex, bool lenient);

// An empty text gives VT_EMPTY, or with keepEmpty an empty array.
HRESULT HexStringToByteArray(TextView hex, Variant& bytes, bool keepEmpty);

// Copies bitCount bits, at most as many as the source has. Bit k is bit (k mod 8) of byte (k div 8).
// E_INVALIDARG, with nothing touched, when they would reach outside a buffer.
HRESULT CopyBits(std::span<BYTE> destination, UINT destinationBit, UINT bitCount, std::span<const BYTE> source,
                 UINT sourceBit) noexcept;

// The width of the type on the bus. E_FAIL for a type that has none.
HRESULT GetVarTypeBitWidth(VARTYPE type, ULONG& bits) noexcept;

// S_FALSE, and nothing written, for a type without a hexadecimal form.
HRESULT VariantToHexString(const VARIANT& value, Bstr& hex, ULONG orderFlags);
HRESULT HexStringToVariant(TextView hex, VARTYPE type, Variant& value, ULONG orderFlags);
