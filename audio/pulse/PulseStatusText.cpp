// The PulseAudio platform's words for the server's error codes, as the status texts show
// them: pa_strerror's text ("Connection terminated", "No such entity"). Statuses of our own
// (-1 for "no unit"), success and "unknown error" have no words; the log keeps the number.
#include "audio/pulse/PulsePlatform.h"

#include <pulse/def.h>
#include <pulse/error.h>

namespace orbo {

QString PulsePlatform::errorText(OSStatus status) {
    // pa_strerror reads a negative code as its positive one: -1 would become "Access denied".
    if (status <= 0 || status >= PA_ERR_MAX || status == PA_ERR_UNKNOWN) return {};
    const char* words = pa_strerror(status);
    return words ? QString::fromUtf8(words) : QString();
}

} // namespace orbo
