// Test helper: compares two states part by part, so a failure names what differs.
#pragma once

#include <gtest/gtest.h>

#include "app/core/app_state.h"

namespace wavorin_test {

// Checks each part of the two states with its own EXPECT, which records a failure and goes on, so
// one call reports every part that differs, each labelled by group name, check box index or slot
// number, rather than one bare inequality.
inline void ExpectSameState(const wavorin::AppState& a, const wavorin::AppState& b) {
  // Parts compared as EXPECT_TRUE on == (values, enabled flags, progress, widthDelay, points)
  // print only the label after << on failure, not the values themselves.
  EXPECT_TRUE(a.values == b.values) << "module values";
  for (size_t g = 0; g < wavorin::kGroupCount; ++g) {
    // The index is cast back to Group only to look up its name for the failure message;
    // kGroupCount bounds the loop over groups.
    const char* name = wavorin::Describe(wavorin::Group(g)).name;
    EXPECT_EQ(a.groups[g].selected, b.groups[g].selected) << name;
    EXPECT_TRUE(a.groups[g].enabled == b.groups[g].enabled) << name;
  }
  for (size_t c = 0; c < wavorin::kCheckCount; ++c) {
    EXPECT_EQ(a.checks[c].checked, b.checks[c].checked) << "check box " << c;
    EXPECT_EQ(a.checks[c].enabled, b.checks[c].enabled) << "check box " << c;
  }
  // EXPECT_EQ prints both sides on failure, so the plain fields from here on show what each state
  // held.
  EXPECT_EQ(a.lists, b.lists);
  EXPECT_EQ(a.userWaveItem, b.userWaveItem);
  EXPECT_EQ(a.frames, b.frames);
  const wavorin::Captions& ca = a.captions;
  const wavorin::Captions& cb = b.captions;
  EXPECT_EQ(ca.amDepth, cb.amDepth);
  EXPECT_EQ(ca.amDepthUnit, cb.amDepthUnit);
  EXPECT_EQ(ca.amSens, cb.amSens);
  EXPECT_EQ(ca.amSensUnit, cb.amSensUnit);
  EXPECT_EQ(ca.amRate, cb.amRate);
  EXPECT_EQ(ca.fmDev, cb.fmDev);
  EXPECT_EQ(ca.fmRate, cb.fmRate);
  EXPECT_EQ(ca.fmSens, cb.fmSens);
  EXPECT_EQ(ca.pmDev, cb.pmDev);
  EXPECT_EQ(ca.pmRate, cb.pmRate);
  EXPECT_EQ(ca.pmSens, cb.pmSens);
  EXPECT_EQ(ca.intPulsePeriod, cb.intPulsePeriod);
  EXPECT_EQ(ca.intPulsePerUnit, cb.intPulsePerUnit);
  EXPECT_EQ(ca.periodPRF, cb.periodPRF);
  EXPECT_EQ(a.amDepthEnabled, b.amDepthEnabled);
  EXPECT_EQ(a.fmDevEnabled, b.fmDevEnabled);
  EXPECT_EQ(a.pmDevEnabled, b.pmDevEnabled);
  EXPECT_EQ(a.sendEnabled, b.sendEnabled);
  EXPECT_EQ(a.settingsUnsent, b.settingsUnsent);
  EXPECT_EQ(a.linkActionsEnabled, b.linkActionsEnabled);
  EXPECT_EQ(a.statusText, b.statusText);
  EXPECT_TRUE(a.progress == b.progress) << "progress";
  EXPECT_EQ(a.windowCaption, b.windowCaption);
  EXPECT_TRUE(a.widthDelay == b.widthDelay) << "width/delay window";
  EXPECT_EQ(a.configurationName, b.configurationName);
  EXPECT_EQ(a.uiReady, b.uiReady);
  EXPECT_EQ(a.previousWaveIndex, b.previousWaveIndex);
  EXPECT_EQ(a.serialLinkOK, b.serialLinkOK);
  EXPECT_EQ(a.waveDataTag, b.waveDataTag);
  EXPECT_EQ(a.waveDataLabel, b.waveDataLabel);
  EXPECT_EQ(a.wavePlotTag, b.wavePlotTag);
  // Slots are taken as numbers 1 to 3 through slot(), and each slot's points, lastIndex, changed
  // flag and file name are compared, labelled by its number.
  for (int k = 1; k <= 3; ++k) {
    EXPECT_TRUE(a.slot(k).points == b.slot(k).points) << "points of slot " << k;
    EXPECT_EQ(a.slot(k).lastIndex, b.slot(k).lastIndex) << "slot " << k;
    EXPECT_EQ(a.slot(k).changed, b.slot(k).changed) << "slot " << k;
    EXPECT_EQ(a.slot(k).fileName, b.slot(k).fileName) << "slot " << k;
  }
  EXPECT_TRUE(a == b);  // and nothing this list forgot
}

}  // namespace wavorin_test
