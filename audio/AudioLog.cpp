/*
 * Defines the two audio log categories declared in the header.
 */
#include "audio/AudioLog.h"

Q_LOGGING_CATEGORY(lcAudio, "orbo.audio")
Q_LOGGING_CATEGORY(lcAudioPulse, "orbo.audio.pulse")
