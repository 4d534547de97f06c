#pragma once

// Looking a component up by type without a dynamic_cast per component per call.
//
// GetComponent<T> walks an object's components asking "is this a T?". dynamic_cast answers by
// walking the class hierarchy (and comparing type names with strcmp on every miss), which made
// lookups on hot paths (the interface's layout, physics sync, game code) a large share of a
// frame. The answer depends only on the component's most-derived type, and so does the offset
// from its Component part to its T part: both are worked out once per (most-derived type, T) with
// a real dynamic_cast and kept in a small table per T, indexed by a dense number given to each
// most-derived type when a component of it is attached. Results are exactly dynamic_cast's,
// cross-casts to interfaces included. The tables belong to the game thread, like the scene.

#include <cstdint>
#include <limits>
#include <typeinfo>
#include <vector>

#include "engine/core/Component.h"

namespace engine {
namespace detail {

// Dense number of a most-derived component type, from 0; the same type always gets the same one.
std::uint32_t ComponentTypeIndex(const std::type_info& type);

inline constexpr std::int32_t kCastUnknown = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int32_t kCastNone = kCastUnknown + 1;

template <class T>
std::vector<std::int32_t>& CastTable() {
    static std::vector<std::int32_t> table;
    return table;
}

template <class T>
T* CastSlow(Component* c, std::uint32_t index) {
    std::vector<std::int32_t>& table = CastTable<T>();
    if (index >= table.size()) table.resize(index + 1, kCastUnknown);
    T* t = dynamic_cast<T*>(c);
    table[index] = t ? static_cast<std::int32_t>(reinterpret_cast<const char*>(t) -
                                                 reinterpret_cast<const char*>(c))
                     : kCastNone;
    return t;
}

}  // namespace detail

// dynamic_cast<T*>(c) for an attached component (null stays null).
template <class T>
T* ComponentCast(Component* c) {
    if (!c) return nullptr;
    const std::uint32_t index = c->TypeIndex();
    if (index == Component::kNoTypeIndex) return dynamic_cast<T*>(c);
    const std::vector<std::int32_t>& table = detail::CastTable<T>();
    const std::int32_t offset = index < table.size() ? table[index] : detail::kCastUnknown;
    if (offset == detail::kCastNone) return nullptr;
    if (offset == detail::kCastUnknown) return detail::CastSlow<T>(c, index);
    return reinterpret_cast<T*>(reinterpret_cast<char*>(c) + offset);
}

}  // namespace engine
