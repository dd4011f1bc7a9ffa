#pragma once

#include "engine/protobuf/LayerAction.pb.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>

/// What a filter's dialog offers for one parameter.
struct FilterRange
{
    float minimum;
    float maximum;
    int positionsPerUnit;
    float initial;

    /// The nearest value of the range; the initial one for a NaN. This is what the dialog can set.
    float clamped(float value) const { return std::isnan(value) ? initial : std::clamp(value, minimum, maximum); }

    /// A stored value as it is replayed: the range bounds the dialog, not the record, so a finite value stands as it
    /// is and only a NaN or an infinity is taken into the range.
    float replayed(float value) const { return std::isfinite(value) ? value : clamped(value); }
};

namespace FilterRanges {
constexpr FilterRange oilStrength{0, 10, 10, 2.5f};
constexpr FilterRange embossStrength{0, 3, 10, 0};
constexpr FilterRange blurStep{0, 15, 1, 0};
constexpr FilterRange mosaicSize{0, 60, 1, 0};
constexpr FilterRange sharpness{0, 3, 100, 0};
constexpr FilterRange gridEdgeWidth{0.1f, 3, 100, 1};
constexpr FilterRange gridDistance{5, 100, 100, 10};
constexpr FilterRange hue{0, 6.2831855f, 628, 0};
constexpr FilterRange brightness{-1, 1, 200, 0};
constexpr FilterRange saturation{0, 2, 200, 1};
constexpr FilterRange contrast{0, 2, 200, 1};
constexpr FilterRange grainStrength{0, 60, 100, 15};
constexpr FilterRange bloomSpread{5, 20, 100, 5};
constexpr FilterRange bloomLighten{0, 1, 100, 0.6f};
constexpr FilterRange dispersionStrength{0, 20, 100, 15};
} // namespace FilterRanges

/// Stored actions may go beyond what the dialogs offer; past these limits they are taken for damaged.
constexpr int kMaxFilterPasses = 64;
constexpr int kMaxBlurSize = 32;

using FilterParams =
    std::variant<FilterAction::NoneParams, FilterAction::SimpleParams, FilterAction::GaussianBlurParams,
                 FilterAction::MosaicParams, FilterAction::SharpenParams, FilterAction::GridParams,
                 FilterAction::ColorElementsParams, FilterAction::GrainParams, FilterAction::BloomParams,
                 FilterAction::DispersionParams>;

/// The parameter message of the filter type, all zero when `params` holds another type; a dispersion always gives
/// DispersionParams. None when nothing is to be applied: an unknown type, a dispersion without parameters, a value
/// that is not finite or a count beyond the limits.
std::optional<FilterParams> filterParams(int type, const google::protobuf::Any &params);
