#pragma once

#include <string>
#include <tuple>
#include <utility>

#include "engine/store/JsonRecord.h"

namespace game {

// The saved progress as it travels to and from the key-value store. The member order is the
// order of the stored text: {"lvl":3,"name":"Ann","money":120}.
struct Save {
    int lvl = 0;
    std::string name;
    int money = 0;

    Save() = default;
    Save(int lvl_, std::string name_, int money_) : lvl(lvl_), name(std::move(name_)), money(money_) {}

    static constexpr auto jsonFields = std::make_tuple(engine::Field("lvl", &Save::lvl),
                                                       engine::Field("name", &Save::name),
                                                       engine::Field("money", &Save::money));
};

}  // namespace game
