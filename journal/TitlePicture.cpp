#include "journal/TitlePicture.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sectavel {
namespace {

struct Colour {
    double r, g, b;
};

Colour mix(Colour a, Colour b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

constexpr Colour kSkyTop{9, 22, 52};
constexpr Colour kSkyLow{30, 62, 112};
constexpr Colour kGround{14, 34, 58};
constexpr Colour kRoad{58, 63, 72};
constexpr Colour kPaint{232, 232, 226};
constexpr Colour kSteel{150, 158, 170};
constexpr Colour kCamera{40, 44, 52};
constexpr Colour kSignRed{200, 24, 30};
constexpr Colour kSignWhite{250, 250, 250};
constexpr Colour kInk{20, 20, 20};

constexpr double kHorizon = 64.0;
constexpr double kVanishX = 262.0;
constexpr double kBottom = kTitlePictureHeight;

// Distance from p to the segment a-b.
double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Seven-segment digits with round strokes: segments a b c d e f g as bits 0..6.
constexpr std::array<unsigned, 10> kSegments = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

bool onDigit(int digit, double x, double y, double left, double top, double w, double h, double stroke) {
    const double l = left, r = left + w, t = top, m = top + h / 2, b = top + h;
    if (digit == 1) {  // a one as signs write it: a centred stem with a flag
        const double c = left + w / 2;
        return segmentDistance(x, y, c, t, c, b) <= stroke / 2 ||
               segmentDistance(x, y, c - w / 3, t + h / 6, c, t) <= stroke / 2;
    }
    const std::array<std::array<double, 4>, 7> seg = {{
        {l, t, r, t},
        {r, t, r, m},
        {r, m, r, b},
        {l, b, r, b},
        {l, m, l, b},
        {l, t, l, m},
        {l, m, r, m},
    }};
    for (std::size_t s = 0; s < seg.size(); ++s)
        if ((kSegments[static_cast<std::size_t>(digit)] >> s & 1u) != 0 &&
            segmentDistance(x, y, seg[s][0], seg[s][1], seg[s][2], seg[s][3]) <= stroke / 2)
            return true;
    return false;
}

Colour sample(double x, double y) {
    // Sky and ground.
    Colour c = y < kHorizon ? mix(kSkyTop, kSkyLow, y / kHorizon) : kGround;

    // The road in perspective: t runs from 0 at the horizon to 1 at the bottom edge.
    if (y >= kHorizon) {
        const double t = (y - kHorizon) / (kBottom - kHorizon);
        const double centre = kVanishX - 30.0 * t;
        const double half = 2.0 + 118.0 * t;
        const double off = std::fabs(x - centre);
        if (off <= half) {
            c = kRoad;
            const double line = 0.4 + 4.0 * t;
            if (off >= half - 2.0 * line && off <= half - line) c = kPaint;  // edge lines
            // Centre dashes: even steps in depth 1/t look evenly spaced along the road.
            const double depth = 1.0 / std::max(t, 0.02);
            if (off <= line * 0.6 && std::fmod(depth * 6.0, 2.0) < 1.0) c = kPaint;
        }
    }

    // A section-control gantry across the road, a little way ahead.
    // Its posts stand on the verges where the road is 137 pixels wide.
    const double beamTop = 44.0, beamBottom = 52.0, foot = 122.0;
    const bool post = (x >= 169 && x <= 174) || (x >= 316 && x <= 321);
    if (post && y >= beamTop && y <= foot) c = kSteel;
    if (x >= 169 && x <= 321 && y >= beamTop && y <= beamBottom) c = kSteel;
    for (const double cx : {211.0, 245.0, 279.0})  // one camera over each lane
        if (x >= cx - 6 && x <= cx + 6 && y > beamBottom && y <= beamBottom + 7) c = kCamera;

    // The speed-limit sign: red ring, white disc, "130".
    const double sx = 84.0, sy = 83.0;
    const double r = std::hypot(x - sx, y - sy);
    if (r <= 60.0) c = kSignRed;
    if (r <= 47.0) {
        c = kSignWhite;
        const double w = 17.0, h = 34.0, gap = 10.0, stroke = 6.5;
        const double left = sx - (3 * w + 2 * gap) / 2, top = sy - h / 2;
        const int digits[] = {1, 3, 0};
        for (int i = 0; i < 3; ++i)
            if (onDigit(digits[i], x, y, left + i * (w + gap), top, w, h, stroke)) c = kInk;
    }
    return c;
}

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8 & 0xFF));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::uint8_t channel(double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

std::vector<std::uint8_t> titlePictureBmp() {
    constexpr std::uint32_t kWidth = kTitlePictureWidth, kHeight = kTitlePictureHeight;
    constexpr std::uint32_t kRowBytes = (kWidth * 3 + 3) / 4 * 4;  // rows padded to 4 bytes
    constexpr std::uint32_t kPixelBytes = kRowBytes * kHeight;
    constexpr std::uint32_t kHeaderBytes = 14 + 40;

    std::vector<std::uint8_t> out;
    out.reserve(kHeaderBytes + kPixelBytes);
    // BITMAPFILEHEADER
    out.push_back('B');
    out.push_back('M');
    put32(out, kHeaderBytes + kPixelBytes);
    put32(out, 0);
    put32(out, kHeaderBytes);
    // BITMAPINFOHEADER: bottom-up rows, 24 bits, no compression, 72 dpi
    put32(out, 40);
    put32(out, kWidth);
    put32(out, kHeight);
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, kPixelBytes);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);

    // 4 x 4 samples per pixel smooth the edges.
    constexpr int kSamples = 4;
    for (std::uint32_t row = 0; row < kHeight; ++row) {
        const double y0 = kHeight - 1 - row;
        for (std::uint32_t col = 0; col < kWidth; ++col) {
            Colour sum{0, 0, 0};
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    const Colour c = sample(col + (sx + 0.5) / kSamples, y0 + (sy + 0.5) / kSamples);
                    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                }
            constexpr double n = kSamples * kSamples;
            out.push_back(channel(sum.b / n));
            out.push_back(channel(sum.g / n));
            out.push_back(channel(sum.r / n));
        }
        out.resize(out.size() + (kRowBytes - kWidth * 3), 0);
    }
    return out;
}

}  // namespace sectavel
