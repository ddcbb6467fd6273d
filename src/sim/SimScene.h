#pragma once
// What the virtual module looks at: object temperatures of the 32 x 24 field
// (p = 32 * row + column, row 0 at the top) as a function of time, plus the
// sensor's own ambient temperature and supply voltage.

#include <string>

class TScene {
public:
    enum class TKind { Room, Uniform, Ramp, HotSpot, Emissive };

    // The square of the emissive scene: sensor rows 8..15, columns 12..19.
    static constexpr int kPatchRow0 = 8, kPatchRow1 = 15, kPatchColumn0 = 12, kPatchColumn1 = 19;

    // "room" (a person walking across a room with a hot mug; the default), "room:SPEED"
    // (the same, the person walking and swaying SPEED times as fast, 0.1 to 100),
    // "uniform:T" (every pixel at T °C), "ramp" (-20 to 300 °C along the pixel
    // numbers), "hotspot" (22 °C with a 2 x 2 spot at 150 °C), "emissive:BG,T,EPS"
    // (a background at BG °C of emissivity 1 with the square above at T °C of
    // emissivity EPS, which reflects a surround at the ambient temperature - 8 °C,
    // the reflected temperature the sensor maths takes by default). False and a
    // message for anything else.
    static bool Parse(const std::string &spec, TScene &scene, std::string *error);

    TScene() = default;

    void Render(double seconds, double *out768) const;  // noise-free

    // What an ordinary camera sees of the scene: the objects.
    enum class TObject { Wall, Floor, Window, Radiator, Person, Head, Mug, Spot, Patch };
    struct TSurface {
        double temperature = 0;  // °C, noise-free
        TObject object = TObject::Wall;
    };
    // The scene at any point (row, col in sensor pixels, a pixel's centre at whole
    // numbers; points outside the 32 x 24 field continue the scene): the same
    // temperatures Render gives at the pixels' centres, and the object there.
    TSurface At(double seconds, double row, double col) const;
    double Ambient(double seconds) const;  // °C
    double Supply(double seconds) const;   // V
    bool Moving() const { return fKind == TKind::Room; }
    // The emissivity of each pixel's surface (768 values); false when every surface
    // has emissivity 1 (out768 untouched).
    bool Emissivities(double *out768) const;

private:
    TKind fKind = TKind::Room;
    double fLevel = 25.0;           // temperature of the uniform scene, background of the emissive one
    double fSpeed = 1.0;            // how fast the room's person walks
    double fPatchLevel = 25.0;      // the emissive scene's square: temperature...
    double fPatchEmissivity = 1.0;  // ...and emissivity
};
