// The option table turned into libretro's definitions, and the front end's
// answers turned into the board's switches and the resampler.
#include "libretro/core_options.h"

#include <cstring>
#include <string_view>

#include "ui/ui_text.h"

namespace mw::libretro {

namespace {

const char* switch_label(const UiText& t, bool Switches::*field) {
    return field == &Switches::stage_select ? t.stage_select_label
         : field == &Switches::fast_boot    ? t.fast_boot_label
         : field == &Switches::invincible   ? t.invincible_label
                                            : t.untouchable_label;
}

// "FM resampling: " without the separator the menu puts before its value.
std::string without_separator(std::string_view label) {
    while (!label.empty() && (label.back() == ' ' || label.back() == ':')) {
        label.remove_suffix(1);
    }
    return std::string(label);
}

} // namespace

OptionTexts::OptionTexts(int language) {
    const UiText& t = ui_text(language);
    const auto keep = [this](std::string text) { return labels_.emplace_back(std::move(text)).c_str(); };
    for (const OptionRow& row : kOptionRows) {
        retro_core_option_v2_definition d{};
        d.key = row.key;
        d.info = language == 1 ? row.info_es : row.info_en;
        if (row.field != nullptr) {
            d.desc = switch_label(t, row.field);
            d.values[0] = {kOff, keep(t.off_on[0])};
            d.values[1] = {kOn, keep(t.off_on[1])};
            d.default_value = kOff;
        } else {
            d.desc = keep(without_separator(t.resampler_label));
            d.values[0] = {kBandLimited, keep(t.resampler_values[1])};
            d.values[1] = {kHold, keep(t.resampler_values[0])};
            d.default_value = kBandLimited;
        }
        definitions_.push_back(d);
    }
    definitions_.push_back({});
    no_category_ = {};
    options_.categories = &no_category_;
    options_.definitions = definitions_.data();
}

void declare_options(retro_environment_t environment) {
    static OptionTexts english(0);
    static OptionTexts spanish(1);
    unsigned version = 0;
    if (environment(RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION, &version) && version >= 2) {
        unsigned language = RETRO_LANGUAGE_ENGLISH;
        environment(RETRO_ENVIRONMENT_GET_LANGUAGE, &language);
        retro_core_options_v2_intl intl{english.options(), language == RETRO_LANGUAGE_SPANISH ? spanish.options() : nullptr};
        if (environment(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2_INTL, &intl)) {
            return;
        }
        if (environment(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2, english.options())) {
            return;
        }
    }
    // "Label; first|second", the default first.
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        const UiText& t = ui_text(0);
        for (const OptionRow& row : kOptionRows) {
            out.push_back(row.field != nullptr ? std::string(switch_label(t, row.field)) + "; " + kOff + "|" + kOn
                                               : without_separator(t.resampler_label) + "; " + kBandLimited + "|" + kHold);
        }
        return out;
    }();
    std::vector<retro_variable> variables;
    for (std::size_t i = 0; i < std::size(kOptionRows); ++i) {
        variables.push_back({kOptionRows[i].key, texts[i].c_str()});
    }
    variables.push_back({nullptr, nullptr});
    environment(RETRO_ENVIRONMENT_SET_VARIABLES, variables.data());
}

Settings read_settings(retro_environment_t environment) {
    Settings s;
    for (const OptionRow& row : kOptionRows) {
        retro_variable v{row.key, nullptr};
        if (!environment(RETRO_ENVIRONMENT_GET_VARIABLE, &v) || v.value == nullptr) {
            continue;
        }
        if (row.field != nullptr) {
            s.switches.*row.field = std::strcmp(v.value, kOn) == 0;
        } else {
            s.band_limited = std::strcmp(v.value, kHold) != 0;
        }
    }
    return s;
}

} // namespace mw::libretro
