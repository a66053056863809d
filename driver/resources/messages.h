// The message-table entries the driver reports, by name (the numbers are the entries'
// indices; texts and HRESULTs are in message_table.cpp).
#pragma once

#include <cstdint>

namespace vltq {

inline constexpr int32_t kMessageUnexpected = 1;
inline constexpr int32_t kMessageValueNotSet = 10;
inline constexpr int32_t kMessageInstrumentError = 18;
inline constexpr int32_t kMessageWritingFile = 21;
inline constexpr int32_t kMessageInvalidValue = 23;
inline constexpr int32_t kMessageUnsupportedMethod = 24;
inline constexpr int32_t kMessageUnsupportedProperty = 25;
inline constexpr int32_t kMessageUnsupportedValue = 26;
inline constexpr int32_t kMessageNotInitialized = 27;
inline constexpr int32_t kMessageBadOptionValue = 34;
inline constexpr int32_t kMessageNullPointer = 37;
inline constexpr int32_t kMessageUnexpectedResponse = 38;
inline constexpr int32_t kMessageIdQueryFailed = 42;
inline constexpr int32_t kMessageResetFailed = 43;
inline constexpr int32_t kMessageUnknownResource = 44;
inline constexpr int32_t kMessageAlreadyInitialized = 45;
inline constexpr int32_t kMessageSimulationLocked = 46;
inline constexpr int32_t kMessageBadRange = 48;
inline constexpr int32_t kMessageListNotDefined = 54;

}  // namespace vltq
