#pragma once
// A module's sensor told apart from every other: the module sends no serial number,
// but each sensor's calibration memory is its own (per-pixel offsets, sensitivities
// and the factory's codes), so a digest of it names the sensor wherever it is plugged
// in and in every recording made with it. Settings that belong to one sensor (a
// correction set against a reference) are kept under this name.

#include <QString>

#include <cstdint>
#include <vector>

// 16 lower-case hexadecimal digits (the first 64 bits of the SHA-256 of the 832
// calibration words, little-endian); empty when fewer than 832 words are given or
// all of them are zero (no calibration received).
QString SensorIdentity(const std::vector<uint16_t> &calibrationWords);
