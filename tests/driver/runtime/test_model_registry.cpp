// The model registry (known models, families, hand-out order) and the model-based map.
#include "driver/runtime/attributes/model_registry.h"

#include <gtest/gtest.h>

#include <barrier>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vltq {
namespace {

// Tests the model family registry and the model-based map that resolves entries through it. The
// registry lists twelve models in a fixed order and matches model and family names exactly. It
// puts every model in the "Default" family, and threads that first call GetModelFamilyRegistry
// together get the same instance. The map tests build CModelBasedMap from entries that name a
// model, a family or the empty default, then query FindForModel. Join turns a name list into one
// comma-separated string so whole lists compare in one check.
std::string Join(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
  return out;
}

TEST(ModelFamilyRegistry, HandsOutModelsInTheFixedOrder) {
  // The order is not sorted: it starts at TQ4824B, runs through the other numbers and ends with
  // TQ4824A.
  EXPECT_EQ(Join(GetModelFamilyRegistry().GetModels()),
            "TQ4824B,TQ4823A,TQ4823B,TQ4822A,TQ4822B,TQ4821A,TQ4821B,TQ4826A,TQ4826B,TQ4825A,TQ4825B,TQ4824A");
}

TEST(ModelFamilyRegistry, KnowsModelsExactly) {
  // Lower case, a missing letter suffix, a trailing blank, the empty string, the family name and
  // an unlisted number must all be unknown.
  const std::pair<const char*, bool> cases[] = {
      {"TQ4823B", true}, {"TQ4821A", true}, {"tq4823b", false}, {"TQ4823", false},
      {"Default", false}, {"", false},       {"TQ4823B ", false}, {"TQ4827A", false},
  };
  for (const auto& [name, known] : cases) EXPECT_EQ(IsKnownModel(name), known) << '"' << name << '"';
}

TEST(ModelFamilyRegistry, EveryModelIsInTheDefaultFamily) {
  const CModelFamilyRegistry& registry = GetModelFamilyRegistry();
  const std::vector<std::string>* members = registry.GetFamilyModels("Default");
  ASSERT_NE(members, nullptr);
  EXPECT_EQ(members->size(), 12u);
  for (const std::string& model : registry.GetModels()) {
    EXPECT_EQ(registry.GetFamilyOfModel(model), std::optional<std::string_view>("Default")) << model;
    EXPECT_TRUE(registry.IsModelInFamily(model, "Default")) << model;
  }
  EXPECT_TRUE(registry.IsKnownFamily("Default"));
  EXPECT_FALSE(registry.IsKnownFamily("default"));
  EXPECT_FALSE(registry.IsKnownFamily("TQ4821A"));
  EXPECT_EQ(registry.GetFamilyModels("Other"), nullptr);
  EXPECT_EQ(registry.GetFamilyOfModel("TQ4899A"), std::nullopt);
  EXPECT_FALSE(registry.IsModelInFamily("TQ4899A", "Default"));
  EXPECT_FALSE(registry.IsModelInFamily("TQ4821A", "Other"));
}

TEST(ModelFamilyRegistry, TwoThreadsArrivingTogetherShareOneRegistry) {
  // Both threads are released together, so their first calls to GetModelFamilyRegistry can
  // overlap; equal addresses afterwards show only one registry was built.
  std::barrier start(2);
  const CModelFamilyRegistry* seen[2] = {};
  auto first_use = [&](int i) {
    start.arrive_and_wait();
    seen[i] = &GetModelFamilyRegistry();
  };
  std::thread a(first_use, 0), b(first_use, 1);
  a.join();
  b.join();
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0]->GetModels().size(), 12u);
}

struct Entry : CModelBasedType {
  Entry(std::string model, int v) : CModelBasedType(std::move(model)), value(v) {}
  int value;
};

// An entry that replaces what models already have when it is spread over a family.
struct Overriding : Entry {
  using Entry::Entry;
  // Answering false makes the family entry replace a model's own entry already in the map, as the
  // test further down expects for TQ4825B.
  bool IsOverriddenBy(const CModelBasedType&) const override { return false; }
};

// Gives the value of the entry FindForModel picks, or nullopt when neither a model, family nor
// default entry answers.
std::optional<int> Find(const CModelBasedMap<Entry>& map, std::string_view model) {
  const Entry* e = map.FindForModel(model);
  return e ? std::optional<int>(e->value) : std::nullopt;
}

struct MapCase {
  const char* what;
  std::vector<std::pair<const char*, int>> entries;
  std::vector<std::pair<const char*, std::optional<int>>> expect;
};

TEST(ModelBasedMap, StoresEntriesByModelFamilyOrDefault) {
  // In "family then model", Default 3 fills all twelve models, TQ4825B keeps its own 4 in either
  // order, and "" finds nothing because a family entry sets no default. Queries for unknown names
  // fall back to the default.
  const std::vector<MapCase> cases = {
      {"default only", {{"", 0}}, {{"", 0}, {"TQ4821A", 0}, {"TQ4826B", 0}, {"unknown", 0}}},
      {"model over default", {{"", 0}, {"TQ4821A", 5}}, {{"TQ4821A", 5}, {"TQ4822A", 0}, {"", 0}}},
      {"later entry for a model wins", {{"TQ4821A", 5}, {"TQ4821A", 7}}, {{"TQ4821A", 7}, {"TQ4822A", std::nullopt}, {"", std::nullopt}}},
      {"later default wins", {{"", 1}, {"", 2}}, {{"", 2}, {"TQ4824A", 2}}},
      {"family then model", {{"Default", 3}, {"TQ4825B", 4}}, {{"TQ4825B", 4}, {"TQ4825A", 3}, {"TQ4821A", 3}, {"TQ4824A", 3}, {"", std::nullopt}}},
      {"model then family", {{"TQ4825B", 4}, {"Default", 3}}, {{"TQ4825B", 4}, {"TQ4825A", 3}, {"TQ4821A", 3}, {"TQ4824A", 3}, {"", std::nullopt}}},
      {"second family entry fills nothing", {{"Default", 3}, {"Default", 8}}, {{"TQ4823A", 3}}},
      {"unknown names dropped", {{"Bogus", 9}, {"tq4821a", 9}, {"TQ4821", 9}, {"", 1}}, {{"TQ4821A", 1}, {"", 1}, {"Bogus", 1}}},
      {"nothing kept", {{"Bogus", 9}}, {{"", std::nullopt}, {"TQ4821A", std::nullopt}}},
  };
  for (const MapCase& c : cases) {
    std::vector<std::unique_ptr<Entry>> entries;
    for (const auto& [model, value] : c.entries) entries.push_back(std::make_unique<Entry>(model, value));
    const CModelBasedMap<Entry> map(std::move(entries));
    for (const auto& [model, want] : c.expect) EXPECT_EQ(Find(map, model), want) << c.what << ", model \"" << model << '"';
  }
}

TEST(ModelBasedMap, FamilyEntryModelsAllAnswerTheSameEntry) {
  // With one family entry, every model must answer the very same object, not one entry per model.
  const CModelBasedMap<Entry> map{Entry("Default", 3)};
  const Entry* first = map.FindForModel("TQ4821A");
  ASSERT_NE(first, nullptr);
  for (const std::string& model : GetModelFamilyRegistry().GetModels()) EXPECT_EQ(map.FindForModel(model), first) << model;
}

TEST(ModelBasedMap, AnEntryThatDoesNotGiveWayReplacesModelEntries) {
  std::vector<std::unique_ptr<Entry>> entries;
  entries.push_back(std::make_unique<Entry>("TQ4825B", 4));
  entries.push_back(std::make_unique<Overriding>("Default", 3));
  const CModelBasedMap<Entry> map(std::move(entries));
  EXPECT_EQ(Find(map, "TQ4825B"), 3);
  EXPECT_EQ(Find(map, "TQ4821A"), 3);
}

TEST(ModelBasedMap, EntriesAddedLaterJoinTheMap) {
  CModelBasedMap<Entry> map{Entry("", 1)};
  std::vector<std::unique_ptr<Entry>> more;
  more.push_back(std::make_unique<Entry>("TQ4822B", 2));
  // Entries added after construction still override the default for their model, while other
  // models keep answering with the default value 1.
  map.AddModelEntries(std::move(more));
  EXPECT_EQ(Find(map, "TQ4822B"), 2);
  EXPECT_EQ(Find(map, "TQ4822A"), 1);
}

}  // namespace
}  // namespace vltq
