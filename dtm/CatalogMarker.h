#pragma once

// Tells frame applications that their DTM catalogue is out of date. A failure does not stop a registration.
void WriteCatalogMarker();
