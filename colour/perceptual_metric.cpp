// CIELAB of sRGB colours and the linearised form around a colour. Only additions,
// multiplications, divisions and a cube root by a fixed count of Newton steps are used, so every
// build that rounds doubles as IEEE 754 does makes the same weights.
#include "colour/perceptual_metric.h"

#include <cmath>

namespace ilbmcolour {

namespace {

// sRGB component (0-255) to linear light, times 2^24, rounded.
constexpr int32_t LINEAR[256] = {
    0,        5092,     10185,    15277,    20369,    25462,    30554,    35646,    40739,
    45831,    50923,    56146,    61682,    67524,    73676,    80144,    86931,    94043,
    101483,   109255,   117364,   125813,   134607,   143749,   153244,   163095,   173306,
    183880,   194821,   206133,   217819,   229883,   242327,   255157,   268373,   281981,
    295983,   310382,   325182,   340386,   355996,   372016,   388449,   405298,   422565,
    440255,   458369,   476910,   495881,   515286,   535127,   555406,   576126,   597291,
    618902,   640963,   663476,   686443,   709868,   733752,   758099,   782910,   808189,
    833938,   860159,   886854,   914027,   941680,   969814,   998433,   1027538,  1057133,
    1087218,  1117798,  1148873,  1180447,  1212520,  1245097,  1278179,  1311767,  1345865,
    1380475,  1415598,  1451237,  1487394,  1524071,  1561270,  1598994,  1637244,  1676023,
    1715332,  1755173,  1795550,  1836463,  1877915,  1919907,  1962442,  2005522,  2049149,
    2093324,  2138049,  2183328,  2229161,  2275550,  2322497,  2370005,  2418074,  2466708,
    2515908,  2565675,  2616012,  2666920,  2718402,  2770458,  2823092,  2876304,  2930097,
    2984472,  3039432,  3094977,  3151110,  3207832,  3265145,  3323052,  3381553,  3440650,
    3500346,  3560641,  3621538,  3683038,  3745144,  3807855,  3871176,  3935106,  3999648,
    4064803,  4130573,  4196960,  4263965,  4331589,  4399836,  4468706,  4538200,  4608321,
    4679069,  4750448,  4822457,  4895099,  4968376,  5042288,  5116838,  5192027,  5267856,
    5344328,  5421443,  5499204,  5577611,  5656667,  5736372,  5816729,  5897738,  5979402,
    6061722,  6144699,  6228335,  6312631,  6397589,  6483210,  6569496,  6656448,  6744068,
    6832357,  6921317,  7010948,  7101253,  7192233,  7283889,  7376223,  7469237,  7562930,
    7657306,  7752366,  7848110,  7944540,  8041658,  8139465,  8237963,  8337152,  8437035,
    8537612,  8638885,  8740855,  8843524,  8946893,  9050964,  9155737,  9261215,  9367397,
    9474287,  9581885,  9690192,  9799210,  9908940,  10019383, 10130542, 10242416, 10355008,
    10468318, 10582349, 10697100, 10812575, 10928773, 11045697, 11163346, 11281724, 11400831,
    11520668, 11641236, 11762538, 11884573, 12007344, 12130852, 12255098, 12380082, 12505807,
    12632274, 12759484, 12887438, 13016137, 13145583, 13275776, 13406719, 13538412, 13670857,
    13804054, 13938006, 14072712, 14208175, 14344396, 14481375, 14619114, 14757615, 14896878,
    15036905, 15177696, 15319253, 15461578, 15604671, 15748533, 15893166, 16038571, 16184750,
    16331702, 16479430, 16627934, 16777216,
};

constexpr double LINEAR_ONE = 16777216.0;

double linear(int32_t c) { return double(LINEAR[c]) / LINEAR_ONE; }

// The slope of linear light per component step at `c`, from its neighbours.
double linearSlope(int32_t c) {
    if (c == 0) return linear(1) - linear(0);
    if (c == 255) return linear(255) - linear(254);
    return (linear(c + 1) - linear(c - 1)) / 2;
}

// Newton steps from above fall until the root; the first that does not is the last. They start
// at the power of two at or above the root, which frexp and ldexp give exactly.
double cubeRoot(double t) {
    if (t <= 0) return 0;
    int32_t exponent = 0;
    std::frexp(t, &exponent);                                                // t < 2^exponent
    const int32_t third = exponent > 0 ? (exponent + 2) / 3 : exponent / 3;  // rounded up
    double y = std::ldexp(1.0, third);
    for (int32_t i = 0; i < 200; ++i) {
        const double next = (2 * y + t / (y * y)) / 3;
        if (next >= y) break;
        y = next;
    }
    return y;
}

double squareRoot(double t) { return t > 0 ? std::sqrt(t) : 0; }  // IEEE: correctly rounded

// D65 white, and linear sRGB to XYZ.
constexpr double WHITE[3] = {0.95047, 1.0, 1.08883};
constexpr double TO_XYZ[3][3] = {{0.4124564, 0.3575761, 0.1804375},
                                 {0.2126729, 0.7151522, 0.0721750},
                                 {0.0193339, 0.1191920, 0.9503041}};
constexpr double EPSILON = 216.0 / 24389.0;
constexpr double KAPPA = 24389.0 / 27.0;

double labF(double t) { return t > EPSILON ? cubeRoot(t) : (KAPPA * t + 16) / 116; }
double labSlope(double t) {
    if (t <= EPSILON) return KAPPA / 116;
    const double root = cubeRoot(t);
    return 1 / (3 * root * root);
}

// The plain-RGB share of the form, in squared CIELAB units per component step squared: five
// times the weight of lightness alone around a middle grey. The perceptual part then decides
// between shown colours of about equal component error, which keeps PSNR within a few hundredths
// of a dB of plain RGB's and lowers CIEDE2000 by a quarter of a unit (bench/README.md shows the
// trade).
constexpr double RGB_SHARE = 0.5;

int32_t roundToInt(double v) { return v >= 0 ? int32_t(v + 0.5) : -int32_t(-v + 0.5); }

}  // namespace

Lab labOf(Rgb colour) {
    const double lin[3] = {linear(colour.r), linear(colour.g), linear(colour.b)};
    double f[3];
    for (int32_t i = 0; i < 3; ++i) {
        const double v = TO_XYZ[i][0] * lin[0] + TO_XYZ[i][1] * lin[1] + TO_XYZ[i][2] * lin[2];
        f[i] = labF(v / WHITE[i]);
    }
    return Lab{116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])};
}

double deltaE76(Rgb a, Rgb b) {
    const Lab x = labOf(a), y = labOf(b);
    const double dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
    return squareRoot(dl * dl + da * da + db * db);
}

LocalMetric metricAt(Rgb colour) {
    const int32_t c[3] = {colour.r, colour.g, colour.b};
    double lin[3], slope[3];
    for (int32_t j = 0; j < 3; ++j) {
        lin[j] = linear(c[j]);
        slope[j] = linearSlope(c[j]);
    }
    // d f_i / d component j, for f of X, Y and Z.
    double df[3][3];
    for (int32_t i = 0; i < 3; ++i) {
        const double v = TO_XYZ[i][0] * lin[0] + TO_XYZ[i][1] * lin[1] + TO_XYZ[i][2] * lin[2];
        const double s = labSlope(v / WHITE[i]) / WHITE[i];
        for (int32_t j = 0; j < 3; ++j) df[i][j] = s * TO_XYZ[i][j] * slope[j];
    }
    // The Jacobian of (L, a, b) by component, then its square.
    double jac[3][3];
    for (int32_t j = 0; j < 3; ++j) {
        jac[0][j] = 116 * df[1][j];
        jac[1][j] = 500 * (df[0][j] - df[1][j]);
        jac[2][j] = 200 * (df[1][j] - df[2][j]);
    }
    // Lightness, chroma and hue differences weighed as CIEDE2000 weighs them (its S_L, S_C
    // and S_H; without its rotation term for blues and its hue-dependent factor): the rows of
    // the Jacobian for the change of chroma and of hue are those of a and b turned onto the
    // colour's chroma direction.
    const Lab lab = labOf(colour);
    const double chroma = squareRoot(lab.a * lab.a + lab.b * lab.b);
    double ua = 1, ub = 0;  // the chroma direction; any for a grey
    if (chroma > 1e-9) {
        ua = lab.a / chroma;
        ub = lab.b / chroma;
    }
    const double l50 = (lab.l - 50) * (lab.l - 50);
    const double sl = 1 + 0.015 * l50 / squareRoot(20 + l50);
    const double sc = 1 + 0.045 * chroma, sh = 1 + 0.015 * chroma;
    double rows[3][3];
    for (int32_t j = 0; j < 3; ++j) {
        rows[0][j] = jac[0][j] / sl;
        rows[1][j] = (ua * jac[1][j] + ub * jac[2][j]) / sc;
        rows[2][j] = (-ub * jac[1][j] + ua * jac[2][j]) / sh;
    }
    double m[3][3];
    for (int32_t p = 0; p < 3; ++p)
        for (int32_t q = 0; q < 3; ++q)
            m[p][q] = rows[0][p] * rows[0][q] + rows[1][p] * rows[1][q] + rows[2][p] * rows[2][q];
    const double s = METRIC_SCALE;
    LocalMetric out{};
    out.rr = roundToInt((m[0][0] + RGB_SHARE) * s);
    out.gg = roundToInt((m[1][1] + RGB_SHARE) * s);
    out.bb = roundToInt((m[2][2] + RGB_SHARE) * s);
    out.rg = roundToInt(2 * m[0][1] * s);
    out.rb = roundToInt(2 * m[0][2] * s);
    out.gb = roundToInt(2 * m[1][2] * s);
    return out;
}

const LocalMetric& MetricCache::at(Rgb colour) {
    const size_t cell = size_t(colour.r >> 3) << 10 | size_t(colour.g >> 3) << 5 | (colour.b >> 3);
    if (known_.empty()) {
        known_.assign(size_t(1) << 15, 0);
        forms_.resize(size_t(1) << 15);
    }
    if (known_[cell] == 0) {
        known_[cell] = 1;
        forms_[cell] = metricAt(Rgb{uint8_t((colour.r & 0xF8) | 4), uint8_t((colour.g & 0xF8) | 4),
                                    uint8_t((colour.b & 0xF8) | 4)});
    }
    return forms_[cell];
}

LabFigures::LabFigures() : f_(size_t(STEPS) + 2), parts_(size_t(9) * 256) {
    for (int32_t i = 0; i <= STEPS + 1; ++i) f_[size_t(i)] = labF(double(i) / STEPS);
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j)
            for (int32_t c = 0; c < 256; ++c)
                parts_[size_t(3 * i + j) * 256 + size_t(c)] =
                    TO_XYZ[i][j] * linear(c) / WHITE[i] * STEPS;
}

Lab LabFigures::labOf(Rgb colour) const {
    double f[3];
    for (int32_t i = 0; i < 3; ++i) {
        const double* row = parts_.data() + size_t(3 * i) * 256;
        double t = row[colour.r] + row[256 + colour.g] + row[512 + colour.b];
        if (t < 0) t = 0;
        if (t > STEPS) t = STEPS;
        const int32_t at = int32_t(t);
        const double part = t - at;
        f[i] = f_[size_t(at)] + part * (f_[size_t(at) + 1] - f_[size_t(at)]);
    }
    return Lab{116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])};
}

double LabFigures::deltaE76(Rgb a, Rgb b) const {
    const Lab x = labOf(a), y = labOf(b);
    const double dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
    return squareRoot(dl * dl + da * da + db * db);
}

}  // namespace ilbmcolour
