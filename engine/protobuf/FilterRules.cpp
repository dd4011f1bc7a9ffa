/*
 * Turns a stored filter type and its packed message into a typed variant, or into none when the
 * filter must not run. The type picks which message is unpacked, and the unpacked result passes
 * through checked(), where overload resolution chooses the isUsable() for that message; blur and
 * bloom have overloads of their own, the others share the generic float check. The dispersion
 * branch alone converts one message into another.
 */
#include "engine/protobuf/FilterRules.h"

#include "engine/protobuf/Validation.h"

namespace {

constexpr float kLegacyDispersionCenter = 0.5708f;

template <typename Params>
Params paramsOrZero(const Any &params)
{
    return unpackMessage<Params>(params).value_or(Params());
}

bool isUsable(const FilterAction::GaussianBlurParams &params)
{
    // The step count must be below kMaxFilterPasses, so 63 is the last, while the + 1 lets a blur
    // size of kMaxBlurSize itself through.
    return isValidIndex(params.blurstep(), kMaxFilterPasses) && isValidIndex(params.blursize(), kMaxBlurSize + 1);
}

bool isUsable(const FilterAction::BloomParams &params)
{
    return isValidIndex(params.spreadten(), kMaxFilterPasses) && hasFiniteFloats(params);
}

bool isUsable(const google::protobuf::Message &params)
{
    return hasFiniteFloats(params);
}

template <typename Params>
std::optional<FilterParams> checked(const Params &params)
{
    if (!isUsable(params))
        return std::nullopt;
    return params;
}

std::optional<FilterParams> dispersionParams(const Any &params)
{
    // Unlike the other types, a dispersion whose message is of neither kind is not taken as zeros
    // but refused.
    if (const auto legacy = unpackMessage<FilterAction::SimpleParams>(params)) {
        FilterAction::DispersionParams dispersion;
        dispersion.set_strength(legacy->strength());
        dispersion.set_centerx(kLegacyDispersionCenter);
        dispersion.set_centery(kLegacyDispersionCenter);
        return checked(dispersion);
    }
    if (const auto dispersion = unpackMessage<FilterAction::DispersionParams>(params))
        return checked(*dispersion);
    return std::nullopt;
}

} // namespace

std::optional<FilterParams> filterParams(int type, const Any &params)
{
    switch (type) {
    case FilterAction::ColorElements:
        return checked(paramsOrZero<FilterAction::ColorElementsParams>(params));
    case FilterAction::GAUSSIAN_BLUR:
        return checked(paramsOrZero<FilterAction::GaussianBlurParams>(params));
    case FilterAction::Grid:
        return checked(paramsOrZero<FilterAction::GridParams>(params));
    case FilterAction::Grain:
        return checked(paramsOrZero<FilterAction::GrainParams>(params));
    case FilterAction::Bloom:
        return checked(paramsOrZero<FilterAction::BloomParams>(params));
    case FilterAction::MOSAIC:
        return checked(paramsOrZero<FilterAction::MosaicParams>(params));
    case FilterAction::SHARPEN:
        return checked(paramsOrZero<FilterAction::SharpenParams>(params));
    case FilterAction::OIL:
    case FilterAction::EMBOSS:
        return checked(paramsOrZero<FilterAction::SimpleParams>(params));
    case FilterAction::DISPERSION:
        return dispersionParams(params);
    // These two take no parameters, so whatever params holds is not looked at.
    case FilterAction::OPPOSITION:
    case FilterAction::BRIGHT_TO_TRANS:
        return FilterAction::NoneParams();
    }
    return std::nullopt;
}
