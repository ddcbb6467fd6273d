/*
 * Holds a fixed table of surface names with their emissivities, ordered from highest to lowest. It
 * hands the table out whole or looks up one entry by an exact, case-sensitive key.
 */
#include "analysis/Materials.h"

#include <cstring>
#include <iterator>

namespace {

const TMaterial kMaterials[] = {
    {"skin", 0.98},
    {"water", 0.96},
    {"ice", 0.96},
    {"black tape", 0.95},
    {"rubber", 0.95},
    {"paint", 0.94},
    {"brick", 0.93},
    {"paper", 0.93},
    {"concrete", 0.92},
    {"glass", 0.92},
    {"plastic", 0.91},
    {"wood", 0.90},
    {"oxidised steel", 0.79},
    {"anodised aluminium", 0.77},
    {"oxidised copper", 0.65},
    {"stainless steel", 0.16},
    {"polished aluminium", 0.05},
    {"polished copper", 0.05},
};

}  // namespace

const TMaterial *CommonMaterials(size_t &count) {
    // The entry count is written through the reference.
    count = std::size(kMaterials);
    return kMaterials;
}

const TMaterial *FindMaterial(const char *key) {
    // A null key finds nothing.
    if (!key)
        return nullptr;
    // A linear scan that returns the first entry whose key matches.
    for (const TMaterial &m : kMaterials)
        if (std::strcmp(m.Key, key) == 0)
            return &m;
    return nullptr;
}
