// The instrument models this driver knows, their families, and the order in which the
// driver hands them out.
#include "driver/runtime/attributes/model_registry.h"

#include <array>

namespace vltq {
namespace {

// The registry is built from these pairs in this order.
constexpr std::array<ModelFamily, 12> kModelFamilies{{
    {"TQ4821A", "Default"},
    {"TQ4822A", "Default"},
    {"TQ4823A", "Default"},
    {"TQ4824A", "Default"},
    {"TQ4825A", "Default"},
    {"TQ4826A", "Default"},
    {"TQ4821B", "Default"},
    {"TQ4822B", "Default"},
    {"TQ4823B", "Default"},
    {"TQ4824B", "Default"},
    {"TQ4825B", "Default"},
    {"TQ4826B", "Default"},
}};

// The order in which the models are handed out (clients see it in the supported models
// list and may depend on it), fixed independently of the build order above.
constexpr std::array<const char*, 12> kEnumerationOrder{
    "TQ4824B", "TQ4823A", "TQ4823B", "TQ4822A", "TQ4822B", "TQ4821A",
    "TQ4821B", "TQ4826A", "TQ4826B", "TQ4825A", "TQ4825B", "TQ4824A",
};

}  // namespace

std::span<const ModelFamily> KnownModelFamilies() { return kModelFamilies; }
std::span<const char* const> ModelEnumerationOrder() { return kEnumerationOrder; }

}  // namespace vltq
