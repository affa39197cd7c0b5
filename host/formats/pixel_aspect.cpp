#include "host/formats/pixel_aspect.h"

#include <initializer_list>
#include <numeric>

namespace host {

namespace {

// |a/b - p/q| compared with |a/b - r/s|: negative when p/q is nearer. Both distances times
// b*q*s are compared, |a*q - b*p| * s with |a*s - b*r| * q; with a and b below 2^32 (see the
// caller) and the other members at most 255 the products stay below 2^48.
int compareDistance(uint64_t a, uint64_t b, uint64_t p, uint64_t q, uint64_t r, uint64_t s) {
    const auto distance = [](uint64_t x, uint64_t y) { return x > y ? x - y : y - x; };
    const uint64_t left = distance(a * q, b * p) * s;
    const uint64_t right = distance(a * s, b * r) * q;
    return left < right ? -1 : left > right ? 1 : 0;
}

}  // namespace

bool aspectForRatio(uint64_t width, uint64_t height, int32_t* xAspect, int32_t* yAspect) {
    if (width == 0 || height == 0) return false;
    const uint64_t common = std::gcd(width, height);
    uint64_t a = width / common, b = height / common;
    const auto limit = uint64_t(ASPECT_MEMBER_LIMIT);
    if (a <= limit && b <= limit) {
        *xAspect = int32_t(a);
        *yAspect = int32_t(b);
        return true;
    }
    // Far beyond the limit only the ratio's first figures count.
    while (a >= (uint64_t(1) << 32) || b >= (uint64_t(1) << 32)) {
        a = (a >> 1) | 1;
        b = (b >> 1) | 1;
    }
    // Every pair of at most 255 each, the nearest kept: 65025 candidates, each in one step.
    uint64_t bestP = 1, bestQ = 1;
    for (uint64_t q = 1; q <= limit; ++q) {
        // The numerators either side of a/b * q, within 1 to 255.
        const uint64_t below = a * q / b;
        const auto within = [](uint64_t p) { return p < 1 ? 1 : p > limit ? limit : p; };
        for (uint64_t p : {within(below), within(below + 1)}) {
            const int order = compareDistance(a, b, p, q, bestP, bestQ);
            if (order < 0 || (order == 0 && p < bestP)) {
                bestP = p;
                bestQ = q;
            }
        }
    }
    const uint64_t reduced = std::gcd(bestP, bestQ);
    *xAspect = int32_t(bestP / reduced);
    *yAspect = int32_t(bestQ / reduced);
    return true;
}

}  // namespace host
