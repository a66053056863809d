// The attribute cache (typed entries, key slots, invalidation) and the simulated defaults.
#include "driver/runtime/attributes/cache.h"

#include <gtest/gtest.h>

#include <string>

namespace vltq {
namespace {

using namespace std::string_literals;

// Google Test builds a new fixture for each test, so each test starts with an empty cache.
class CacheTest : public ::testing::Test {
 protected:
  CCacheManager cache;
};

template <class T>
void ExpectRoundTrip(CCacheManager& cache, std::string_view key, T written, T sentinel) {
  // Checks that a new entry starts without a value, that a failed read leaves the output at the
  // sentinel, that a write reads back and that the key returns the same entry again; the sentinel
  // must differ from the written value for the first check to mean anything.
  CCacheEntry<T>* entry = cache.GetCacheEntry<T>(key);
  ASSERT_NE(entry, nullptr) << key;
  T out = sentinel;
  EXPECT_FALSE(entry->TryGetValue(&out)) << key;
  EXPECT_EQ(out, sentinel) << key << ": a failed read leaves the output alone";
  entry->SetValue(written);
  EXPECT_TRUE(entry->TryGetValue(&out)) << key;
  EXPECT_EQ(out, written) << key;
  EXPECT_EQ(cache.GetCacheEntry<T>(key), entry) << key << ": one entry per key";
}

TEST_F(CacheTest, PlainValuesReadBackWhatWasWritten) {
  ExpectRoundTrip<double>(cache, "IVelmoraTQ482XFrequencySweep.DwellTime", 0.25, -1.0);
  ExpectRoundTrip<LONG>(cache, "IIviRFSigGenRF.Mode", -7, 99);
  // VARIANT_TRUE is stored through the short entry unchanged.
  ExpectRoundTrip<short>(cache, "IIviRFSigGenRF.OutputEnabled", VARIANT_TRUE, 5);
  ExpectRoundTrip<unsigned char>(cache, "IVelmoraTQ482XListSweep.Index", 200, 1);
  // Values outside any documented range are stored unchanged.
  ExpectRoundTrip<double>(cache, "IIviRFSigGenRF.Frequency", 1e300, 0.0);
}

TEST_F(CacheTest, InvalidateAllKeepsEntriesButForgetsValues) {
  CCacheEntry<double>* d = cache.GetCacheEntry<double>("A.D");
  CCacheEntry<LONG>* l = cache.GetCacheEntry<LONG>("A.L");
  d->SetValue(0.25);
  l->SetValue(3);
  // InvalidateAll keeps the entry objects, so pointers held before stay usable and the same entry
  // comes back for the key.
  cache.InvalidateAll();
  double dv = 9;
  LONG lv = 9;
  EXPECT_FALSE(d->TryGetValue(&dv));
  EXPECT_FALSE(l->TryGetValue(&lv));
  EXPECT_EQ(dv, 9);
  EXPECT_EQ(cache.GetCacheEntry<double>("A.D"), d);
  d->SetValue(0.5);
  EXPECT_TRUE(d->TryGetValue(&dv));
  EXPECT_EQ(dv, 0.5);
  // Only d was written again, so l stays without a value.
  EXPECT_FALSE(l->IsValid());
}

TEST_F(CacheTest, KeysMatchExactly) {
  cache.GetCacheEntry<double>("A.Frequency")->SetValue(1.0);
  // Case, a trailing space, a shorter prefix and another interface part each miss; each such key
  // gets its own new entry, which has no value.
  for (const char* other : {"a.frequency", "A.Frequency ", "A.Frequenc", "B.Frequency"}) {
    double v = 0;
    EXPECT_FALSE(cache.GetCacheEntry<double>(other)->TryGetValue(&v)) << other;
  }
}

TEST_F(CacheTest, AKeyKeepsItsFirstValueType) {
  CCacheEntry<double>* d = cache.GetCacheEntry<double>("A.Level");
  d->SetValue(2.5);
  // Each wrong type is refused whether the key comes as text or as a kept key.
  const CCacheKey key("A.Level");
  // The first access fixed "A.Level" to double; every other type gets nullptr.
  EXPECT_EQ(cache.GetCacheEntry<LONG>("A.Level"), nullptr);
  EXPECT_EQ(cache.GetCacheEntry<short>("A.Level"), nullptr);
  EXPECT_EQ(cache.GetCacheEntry<unsigned char>("A.Level"), nullptr);
  EXPECT_EQ(cache.GetCacheEntry<BSTR>("A.Level"), nullptr);
  EXPECT_EQ(cache.GetCacheEntry<LONG>(key), nullptr);
  EXPECT_EQ(cache.GetCacheEntry<BSTR>(key), nullptr);
  // The refused access changed nothing.
  EXPECT_EQ(cache.GetCacheEntry<double>(key), d);
  double v = 0;
  EXPECT_TRUE(d->TryGetValue(&v));
  EXPECT_EQ(v, 2.5);
  // A VARIANT_BOOL is a short: both names reach the same entry.
  EXPECT_EQ(cache.GetCacheEntry<VARIANT_BOOL>("A.On"), cache.GetCacheEntry<short>("A.On"));
}

TEST_F(CacheTest, KeptKeysAndTextKeysReachTheSameEntry) {
  const CCacheKey a("IIviRFSigGenRF.Level"), a2("IIviRFSigGenRF.Level"), b("IIviRFSigGenRF.Frequency");
  // Equal text gives the same slot, different text a different one, and the key keeps its text.
  EXPECT_EQ(a.GetSlot(), a2.GetSlot());
  EXPECT_NE(a.GetSlot(), b.GetSlot());
  EXPECT_EQ(a.GetText(), "IIviRFSigGenRF.Level");

  cache.GetCacheEntry<double>("IIviRFSigGenRF.Level")->SetValue(-10.0);  // text first
  cache.GetCacheEntry<double>(b)->SetValue(1e9);                          // kept key first
  double v = 0;
  ASSERT_TRUE(cache.GetCacheEntry<double>(a)->TryGetValue(&v));
  EXPECT_EQ(v, -10.0);
  ASSERT_TRUE(cache.GetCacheEntry<double>("IIviRFSigGenRF.Frequency")->TryGetValue(&v));
  EXPECT_EQ(v, 1e9);
  EXPECT_EQ(cache.GetCacheEntry<double>(b), cache.GetCacheEntry<double>("IIviRFSigGenRF.Frequency"));

  // Another driver object has its own values under the same keys.
  CCacheManager other;
  EXPECT_FALSE(other.GetCacheEntry<double>(a)->TryGetValue(&v));
  other.GetCacheEntry<double>(a)->SetValue(3.0);
  ASSERT_TRUE(cache.GetCacheEntry<double>(a)->TryGetValue(&v));
  EXPECT_EQ(v, -10.0);
}

TEST_F(CacheTest, TextEntryOwnsItsCopyAndHandsOutNewOnes) {
  CCacheEntry<BSTR>* entry = cache.GetCacheEntry<BSTR>("A.Name");
  ASSERT_NE(entry, nullptr);
  BSTR out = nullptr;
  EXPECT_FALSE(entry->TryGetValue(&out));
  EXPECT_EQ(out, nullptr);
  {
    // The s suffix makes a std::u16string of 4 characters, keeping the embedded zero.
    com::Bstr written(u"ab\0c"s);  // an embedded zero is kept
    entry->SetValue(written.get());
  }  // the caller's string is gone; the entry kept its own
  com::Bstr first, second;
  ASSERT_TRUE(entry->TryGetValue(first.put()));
  ASSERT_TRUE(entry->TryGetValue(second.put()));
  // Each read hands out a new BSTR, which the caller owns and frees through com::Bstr.
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(first.view(), u"ab\0c"s);
  first = com::Bstr();  // freeing one copy leaves the next read intact
  com::Bstr third;
  ASSERT_TRUE(entry->TryGetValue(third.put()));
  EXPECT_EQ(third.view(), u"ab\0c"s);

  // The temporary is destroyed at the end of the full expression, after SetValue has made its own
  // copy.
  entry->SetValue(com::Bstr(u"new").get());
  ASSERT_TRUE(entry->TryGetValue(third.put()));
  EXPECT_EQ(third.view(), u"new");

  cache.InvalidateAll();
  BSTR none = nullptr;
  // After invalidation a failed read leaves the output null.
  EXPECT_FALSE(entry->TryGetValue(&none));
  EXPECT_EQ(none, nullptr);

  // A null string is the empty string; the reader still gets a string of its own.
  entry->SetValue(nullptr);
  com::Bstr empty;
  ASSERT_TRUE(entry->TryGetValue(empty.put()));
  EXPECT_NE(empty.get(), nullptr);
  EXPECT_TRUE(empty.empty());
}

TEST_F(CacheTest, HasNoChildrenAndIsItsOwnRoot) {
  // The manager is flat: it is its own root, has no child under any name, and InvalidateChildren
  // runs with none.
  EXPECT_EQ(cache.GetRootCacheManager(), &cache);
  EXPECT_EQ(cache.GetChildCacheManager("Child", 0), nullptr);
  cache.InvalidateChildren();
}

TEST(SimulationDefaults, AnswerTheirValueForEveryModel) {
  // One default per type, given for every model checked here, including the empty model; the BSTR
  // default is a non-null empty string.
  const auto d = MakeSimulationDefaultMap<double>(0.0);
  const auto l = MakeSimulationDefaultMap<LONG>(1);
  const auto s = MakeSimulationDefaultMap<short>(VARIANT_FALSE);
  const auto c = MakeSimulationDefaultMap<unsigned char>(0);
  const auto t = MakeSimulationDefaultMap<BSTR>(u"");
  for (const char* model : {"", "TQ4821A", "TQ4826B"}) {
    EXPECT_EQ(GetSimulationValue(d, model), 0.0) << model;
    EXPECT_EQ(GetSimulationValue(l, model), 1) << model;
    EXPECT_EQ(GetSimulationValue(s, model), VARIANT_FALSE) << model;
    EXPECT_EQ(GetSimulationValue(c, model), 0) << model;
    com::Bstr text = GetSimulationValue(t, model);
    EXPECT_NE(text.get(), nullptr) << model;
    EXPECT_TRUE(text.empty()) << model;
  }
}

TEST(SimulationDefaults, ModelEntriesWinAndNoEntryGivesZero) {
  // A row for the exact model wins over the "" row; other models fall back to the "" row.
  const CSimulationDefaultMap<LONG> l{{"", 1}, {"TQ4822A", 7}};
  EXPECT_EQ(GetSimulationValue(l, "TQ4822A"), 7);
  EXPECT_EQ(GetSimulationValue(l, "TQ4822B"), 1);

  const CSimulationDefaultMap<double> onlyModel{{"TQ4822A", 2.5}};
  // With no row for the model and no "" row the result is the zero value, 0.0 here.
  EXPECT_EQ(GetSimulationValue(onlyModel, ""), 0.0);

  const CSimulationDefaultMap<BSTR> t{{"", u"any"}, {"TQ4821B", u"b"}};
  EXPECT_EQ(GetSimulationValue(t, "TQ4821B").view(), u"b");
  com::Bstr a = GetSimulationValue(t, "TQ4821A"), a2 = GetSimulationValue(t, "TQ4821A");
  EXPECT_EQ(a.view(), u"any");
  // Each call hands out a new string, so the two pointers differ.
  EXPECT_NE(a.get(), a2.get());
  const CSimulationDefaultMap<BSTR> none{{"Bogus", u"x"}};
  com::Bstr empty = GetSimulationValue(none, "TQ4821A");
  EXPECT_NE(empty.get(), nullptr);
  EXPECT_TRUE(empty.empty());
}

// What a simulated property read does: the cache when written, else the default, which
// is never written into the cache.
double SimulatedRead(CCacheManager& cache, const CCacheKey& key, std::string_view model) {
  // A function-local static is built once, at the first call.
  static const auto defaults = MakeSimulationDefaultMap<double>(0.0);
  double value = 0;
  // The default is returned without being written into the cache, so the entry stays without a
  // value after a read.
  if (!cache.GetCacheEntry<double>(key)->TryGetValue(&value)) value = GetSimulationValue(defaults, model);
  return value;
}

TEST(SimulationDefaults, ReadShowsWritesUntilInvalidated) {
  CCacheManager cache;
  const CCacheKey key("IVelmoraTQ482XFrequencySweep.DwellTime");
  EXPECT_EQ(SimulatedRead(cache, key, ""), 0.0);
  EXPECT_FALSE(cache.GetCacheEntry<double>(key)->IsValid());
  cache.GetCacheEntry<double>(key)->SetValue(0.25);
  EXPECT_EQ(SimulatedRead(cache, key, "TQ4821A"), 0.25);
  // The root is the manager itself, so this clears the same entries and the read falls back to the
  // default 0.0.
  cache.GetRootCacheManager()->InvalidateAll();
  EXPECT_EQ(SimulatedRead(cache, key, "TQ4821A"), 0.0);
}

}  // namespace
}  // namespace vltq
