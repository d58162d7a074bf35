/*
 * Builds tagged values and converts them back to numbers by their tag. Each factory zeroes the
 * whole word before writing its member, because flag() tests all of it and stale upper bits would
 * make integer(0) count as set.
 */
#include "Value.h"

#include "Num.h"

extern "C" constinit const ZT_value ZT_EMPTY{};

ZT_value ZT_value::integer(std::int32_t v) {
    ZT_value r({0}, INT);
    r.value.i = v;
    return r;
}

ZT_value ZT_value::real(float v) {
    ZT_value r({0}, REAL);
    r.value.f = v;
    return r;
}

ZT_value ZT_value::text(const char* s) {
    ZT_value r({0}, TEXT);
    r.value.s = s;
    return r;
}

ZT_value ZT_value::ref(const void* p) {
    ZT_value r({0}, REF);
    r.value.p = const_cast<void*>(p);
    return r;
}

ZT_value ZT_value::block(const void* p, std::int32_t bytes) {
    ZT_value r = ref(p);
    r.length = bytes;
    return r;
}

std::int32_t ZT_value::asInt() const {
    switch (kind) {
    case INT: return value.i;
    case REAL: return ZT_trunc(value.f);
    // On a 64-bit build 0x100000005 gives 5.
    case REF: return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.u));
    default: return 0;
    }
}

float ZT_value::asReal() const {
    switch (kind) {
    case REAL: return value.f;
    case INT: return static_cast<float>(value.i);
    // References give 0 here, though asInt reads them.
    default: return 0.0f;
    }
}

void ZT_value::changed(void*) {}
