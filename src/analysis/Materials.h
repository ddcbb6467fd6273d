#pragma once
// Common surfaces and their emissivity in the long-wave band the sensor sees
// (8-14 um), near room temperature, for filling in a region's emissivity.
//
// Values from the public reference table "Emissivity Coefficients Materials" of The
// Engineering ToolBox (engineeringtoolbox.com/emissivity-coefficients-d_447.html),
// rounded to two decimals; where it gives a span, a typical finish. An emissivity
// depends on the finish: a figure here is a starting point, not a measurement.

#include <cstddef>

struct TMaterial {
    const char *Key;  // a stable name (English, lower case), looked up for the shown text
    double Emissivity;
};

// The list, highest emissivity first.
const TMaterial *CommonMaterials(size_t &count);
// The material of that key, or null.
const TMaterial *FindMaterial(const char *key);
