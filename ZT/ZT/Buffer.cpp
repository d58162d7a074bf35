#include "Buffer.h"

#include "Soundpipe.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

const ZT_Row ZT_Buffer::params[] = {
    ZT_ROW_CREATE(ZT_Buffer::create), ZT_ROW(ZT_Buffer, l),      ZT_ROW(ZT_Buffer, t),
    ZT_ROW(ZT_Buffer, limit),         ZT_ROW(ZT_Buffer, delete), ZT_ROW_BASE(ZT_Object),
};

ZT_Buffer::ZT_Buffer(std::int32_t length) : item(this), follower(this) {
    setLength(length);
    if (ZT_Soundpipe* p = ZT_Soundpipe::current) p->buffers.insert(&item);
}

ZT_Buffer::~ZT_Buffer() {
    if (item.owner) item.owner->remove(&item);
    if (follower.owner) {
        follower.owner->remove(&follower);
        if (followed) followed->refit();
    }
}

ZT_Object* ZT_Buffer::create() {
    return ZT_new<ZT_Buffer>();
}

bool ZT_Buffer::setLength(std::int32_t d) {
    // Any other negative length has no meaning; the buffer keeps what it has.
    if (d < -1) return false;
    ZT_Soundpipe* follow = d == -1 ? ZT_Soundpipe::current : nullptr;
    std::int32_t n = d == -1 ? (follow ? follow->bl.load(std::memory_order_relaxed) : 0) : d;
    if (n < 0) n = 0;
    std::unique_ptr<std::int32_t[]> fresh;
    if (n > 0) {
        // The new storage comes first, so that a failed allocation loses nothing.
        constexpr auto most = std::numeric_limits<std::size_t>::max() / (2 * sizeof(std::int32_t));
        if (std::size_t(n) > most) return false;
        fresh.reset(new (std::nothrow) std::int32_t[2 * std::size_t(n)]);
        if (!fresh) return false;
        std::memset(fresh.get(), 0, std::size_t(n) * sizeof(std::int32_t));
    }
    storage = std::move(fresh);
    xfade = {}; // nothing is pending in the new storage
    staged = 0;
    allocated = n;
    second = n ? storage.get() + n : nullptr;
    follow = n ? follow : nullptr;
    // The followed pipe may be another than the one the buffer belongs to; it lists its
    // followers so that deleting it leaves none pointing at it.
    ZT_Soundpipe* was = follower.owner ? followed : nullptr;
    if (follower.owner) follower.owner->remove(&follower);
    if (follow) follow->followers.insert(&follower);
    followed = follow;
    if (was && was != follow) was->refit();
    if (follow) follow->refit();
    declared = n ? d : 0;
    if (n) ring %= n;
    return true;
}

ZT_value ZT_Buffer::m_l(ZT_Buffer& self, ZT_value v) {
    if (v.given()) self.setLength(v.value.i);
    return ZT_value::integer(self.length());
}

ZT_value ZT_Buffer::m_t(ZT_Buffer& self, ZT_value v) {
    if (v.kind == ZT_value::TEXT) {
        self.ownName_ = v.value.s;
        self.name = self.ownName_.c_str();
    } else if (v.given()) {
        self.name = v.value.s; // a pointer from code: the caller keeps it alive
    }
    return ZT_value::text(self.name);
}

ZT_value ZT_Buffer::m_limit(ZT_Buffer& self, ZT_value v) {
    if (v.isNumber()) self.limit = v.asInt();
    return ZT_value::integer(self.limit);
}

ZT_value ZT_Buffer::m_delete(ZT_Buffer& self, ZT_value) {
    delete &self;
    return ZT_EMPTY;
}
