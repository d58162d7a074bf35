#include "Deline.h"

#include "Blocks.h"
#include "Buffer.h"
#include "Num.h"

#include <cstring>

namespace {

using zt_blocks::s;
using zt_blocks::u;

constexpr std::uint32_t MASK = ZT_Effect_Deline::RING - 1;

// ⌊a × g / 2^bits⌋ of a 64-bit product, as a wrapping word.
template <int Bits> inline std::uint32_t scaled(std::int32_t a, std::int32_t g) {
    return u(std::int32_t((std::int64_t(a) * g) >> Bits));
}

// One block through the compiled table, each group output written by the mode M (outputs[0]
// is none, for groups without an output in this block). Every
// group reads the ring as it was before this sample is written, so feedback is at least
// one sample late; a tap of delay d reads the slot written d + 1 samples ago.
template <int M>
std::uint32_t run(const std::int32_t* in, std::int32_t n, const std::int32_t* table,
                  std::int32_t length, std::int32_t* ring, std::uint32_t p,
                  std::int32_t* const* outputs) {
    for (std::int32_t j = 0; j < n; ++j) {
        std::uint32_t v = u(in[j]);
        for (std::int32_t w = 0; w < length;) {
            std::uint32_t sum = 0;
            for (; table[w] >= 0; w += 2)
                sum += scaled<31>(ring[(p + u(table[w]) + 1) & MASK], table[w + 1]);
            const std::int32_t total = s(sum), ga = table[w + 1];
            if (std::int32_t* out = outputs[table[w + 2]])
                out[j] = zt_blocks::combine<M>(out[j], s(scaled<23>(total, ga)));
            v += scaled<23>(total, table[w + 3]);
            w += 4;
        }
        ring[p] = s(v);
        p = (p - 1) & MASK;
    }
    return p;
}

using Run = std::uint32_t (*)(const std::int32_t*, std::int32_t, const std::int32_t*, std::int32_t,
                              std::int32_t*, std::uint32_t, std::int32_t* const*);
constexpr Run routines[ZT_MODES] = {&run<0>, &run<1>, &run<2>, &run<3>, &run<4>, &run<5>};

bool given_number(ZT_value v) {
    return v.kind == ZT_value::INT || v.kind == ZT_value::REAL;
}
double number(ZT_value v) {
    return v.kind == ZT_value::INT ? double(v.value.i) : double(v.value.f);
}

// A group gain: trunc(g × 8388607), Q23.
ZT_value gain_param(ZT_Effect_Deline& self, std::int32_t ZT_Effect_Deline::Group::*field,
                    ZT_value v) {
    if (!self.current) return ZT_EMPTY;
    if (given_number(v)) {
        self.current->*field = ZT_trunc(number(v) * ZT_Effect_Deline::GAIN_ONE);
        self.publish();
    }
    return ZT_value::integer(self.current->*field);
}

} // namespace

const ZT_Row ZT_Effect_Deline::params[] = {
    ZT_ROW_CREATE(ZT_new<ZT_Effect_Deline>),
    ZT_ROW(ZT_Effect_Deline, i),
    ZT_ROW(ZT_Effect_Deline, g),
    ZT_ROW(ZT_Effect_Deline, go),
    ZT_ROW(ZT_Effect_Deline, ga),
    ZT_ROW(ZT_Effect_Deline, gf),
    ZT_ROW(ZT_Effect_Deline, gc),
    ZT_ROW(ZT_Effect_Deline, d),
    ZT_ROW(ZT_Effect_Deline, dt),
    ZT_ROW(ZT_Effect_Deline, da),
    ZT_ROW(ZT_Effect_Deline, delete),
    ZT_ROW_BASE(ZT_Effect),
};

ZT_Effect_Deline::ZT_Effect_Deline()
    : ring(new std::int32_t[RING]()), slots_(new Table[3]()),
      outputs_(new std::int32_t*[TABLE / 4 + 1]()) {}

std::int32_t ZT_Effect_Deline::delay(const Tap& t) const {
    return ZT_trunc(t.samples ? double(t.dt) : double(clock) * double(t.dt));
}

std::int32_t ZT_Effect_Deline::words() const {
    std::int32_t n = 0;
    for (const auto& g : groups)
        n += 4 + 2 * std::int32_t(g->taps.size());
    return n;
}

// On the commands' thread: the handlers keep the groups within the table's size. A tap
// that a clock has taken out of range is left out. Output word k names outputs[k - 1].
void ZT_Effect_Deline::publish() {
    Table& table = slots_[written_];
    std::int32_t w = 0, outs = 0;
    for (const auto& g : groups) {
        for (const auto& t : g->taps) {
            const std::int32_t d = delay(*t);
            if (d < 0 || d > LONGEST) continue;
            table.words[w++] = d;
            table.words[w++] = t->da;
        }
        table.words[w++] = -1;
        table.words[w++] = g->ga;
        table.words[w++] = g->go ? ++outs : 0;
        table.words[w++] = g->gf;
        if (g->go) table.outputs[outs - 1] = g->go;
    }
    table.length = w;
    written_ = latest_.exchange(written_ | FRESH, std::memory_order_acq_rel) & ~FRESH;
}

// On the processing thread: the latest table, and the views of its outputs for this block.
void ZT_Effect_Deline::prepare() {
    if (!i || i->span() <= 0) return;
    if (latest_.load(std::memory_order_relaxed) & FRESH)
        read_ = latest_.exchange(read_, std::memory_order_acq_rel) & ~FRESH;
    const Table& table = slots_[read_];
    const std::int32_t n = i->span();
    for (std::int32_t k = 0; k < table.length; k += 4) {
        while (table.words[k] >= 0) // a tap's delay; its amplitude follows
            k += 2;
        if (const std::int32_t out = table.words[k + 2]) {
            ZT_View v = view(table.outputs[out - 1]);
            outputs_[out] = v.s && v.n >= n ? v.s + (v.n - n) : nullptr;
        }
    }
    length = table.length;
    ready = true;
}

void ZT_Effect_Deline::process() {
    ready = false; // the latest table and the views are taken again before every block
    ZT_View in = view(i);
    if (!in.s) return;
    position = routines[mode.load(std::memory_order_relaxed)](
        in.s, in.n, slots_[read_].words, length, ring.get(), position, outputs_.get());
}

void ZT_Effect_Deline::reset() {
    std::memset(ring.get(), 0, RING * sizeof(std::int32_t));
}

ZT_value ZT_Effect_Deline::m_i(ZT_Effect_Deline& self, ZT_value v) {
    return ZT_buffer_param(self.i, v);
}

// Without a value a new group; with a handle, that group if it is one of this line's.
ZT_value ZT_Effect_Deline::m_g(ZT_Effect_Deline& self, ZT_value v) {
    if (!v.given() && self.words() + 4 <= TABLE) {
        self.groups.push_back(std::make_unique<Group>());
        self.current = self.groups.back().get();
        self.publish();
    }
    if (v.kind == ZT_value::REF)
        for (const auto& g : self.groups)
            if (g.get() == v.value.p) self.current = g.get();
    return ZT_value::ref(self.current);
}

ZT_value ZT_Effect_Deline::m_go(ZT_Effect_Deline& self, ZT_value v) {
    if (!self.current) return ZT_EMPTY;
    ZT_value answer = ZT_buffer_param(self.current->go, v);
    if (v.given()) self.publish();
    return answer;
}
ZT_value ZT_Effect_Deline::m_ga(ZT_Effect_Deline& self, ZT_value v) {
    return gain_param(self, &Group::ga, v);
}
ZT_value ZT_Effect_Deline::m_gf(ZT_Effect_Deline& self, ZT_value v) {
    return gain_param(self, &Group::gf, v);
}

ZT_value ZT_Effect_Deline::m_gc(ZT_Effect_Deline& self, ZT_value) {
    if (self.current) {
        self.current->taps.clear();
        self.current->current = nullptr;
        self.publish();
    }
    return ZT_EMPTY;
}

// Without a value a new tap of the current group; with a handle, that tap if it is one of
// the current group's.
ZT_value ZT_Effect_Deline::m_d(ZT_Effect_Deline& self, ZT_value v) {
    Group* g = self.current;
    if (!g) return ZT_EMPTY;
    if (!v.given() && self.words() + 2 <= TABLE) {
        g->taps.push_back(std::make_unique<Tap>());
        g->current = g->taps.back().get();
        self.publish();
    }
    if (v.kind == ZT_value::REF)
        for (const auto& t : g->taps)
            if (t.get() == v.value.p) g->current = t.get();
    return ZT_value::ref(g->current);
}

// An integer is a delay in samples, a real one in seconds; a delay outside 0 .. 65534 at
// the current clock is refused.
ZT_value ZT_Effect_Deline::m_dt(ZT_Effect_Deline& self, ZT_value v) {
    Tap* t = self.current ? self.current->current : nullptr;
    if (!t) return ZT_EMPTY;
    if (given_number(v)) {
        const Tap next{t->da, float(number(v)), v.kind == ZT_value::INT};
        const std::int32_t d = self.delay(next);
        if (d >= 0 && d <= LONGEST) *t = next, self.publish();
    }
    return ZT_value::real(t->dt);
}

// trunc(a × 2147483647), Q31; without a value the tap is silenced.
ZT_value ZT_Effect_Deline::m_da(ZT_Effect_Deline& self, ZT_value v) {
    Tap* t = self.current ? self.current->current : nullptr;
    if (!t) return ZT_EMPTY;
    t->da = given_number(v) ? ZT_trunc(number(v) * AMP_ONE) : 0;
    self.publish();
    return ZT_value::integer(t->da);
}

ZT_value ZT_Effect_Deline::m_delete(ZT_Effect_Deline& self, ZT_value) {
    delete &self;
    return ZT_EMPTY;
}
