/*
 * Turns the step at which capture or play-through failed into the words a user sees, with the
 * server's own text appended when there is any. stepWords maps the step name kept in
 * CaptureError::what to one of a few shared phrases, and failureWords adds the bracketed server
 * words; the header's couldNotListen and couldNotPlayThrough wrap that result in a full sentence.
 */
#include "audio/CaptureTexts.h"

#include <QHash>

namespace orbo::CaptureTexts {

namespace {

// Each step of opening, running or losing a stream, as a user would say what went wrong.
QString stepWords(const QString& what) {
    // Built once, on the first call. Several steps share one phrase because the user is told the
    // kind of failure, not the call that failed. Keys are compared exactly, case included.
    static const QHash<QString, QString> words = {
        {QStringLiteral("audio input unit"), QStringLiteral("the audio server could not make a stream")},
        {QStringLiteral("audio output unit"), QStringLiteral("the audio server could not make a stream")},
        {QStringLiteral("new instance"), QStringLiteral("the audio server could not make a stream")},
        {QStringLiteral("new output instance"), QStringLiteral("the audio server could not make a stream")},
        {QStringLiteral("enable input"), QStringLiteral("the stream could not be set up")},
        {QStringLiteral("disable output"), QStringLiteral("the stream could not be set up")},
        {QStringLiteral("input callback"), QStringLiteral("the stream could not be set up")},
        {QStringLiteral("output callback"), QStringLiteral("the stream could not be set up")},
        {QStringLiteral("initialize"), QStringLiteral("the stream could not be set up")},
        {QStringLiteral("initialize output"), QStringLiteral("the stream could not be set up")},
        {QStringLiteral("set device"), QStringLiteral("the device could not be opened")},
        {QStringLiteral("set output device"), QStringLiteral("the device could not be opened")},
        {QStringLiteral("stream format"), QStringLiteral("the device refused the sample format")},
        {QStringLiteral("output format"), QStringLiteral("the device refused the sample format")},
        {QStringLiteral("start"), QStringLiteral("the stream did not start")},
        {QStringLiteral("start output"), QStringLiteral("the stream did not start")},
        {QStringLiteral("audio server"), QStringLiteral("the audio server went away")},
        {QStringLiteral("capture"), QStringLiteral("the audio server ended the recording")},
        {QStringLiteral("playback"), QStringLiteral("the audio server ended the playback")},
    };
    // Any step name not in the table, an empty one included, gets this general phrase.
    return words.value(what, QStringLiteral("the audio server reported a problem"));
}

} // namespace

QString failureWords(const CaptureError& error, const QString& serverWords) {
    QString text = stepWords(error.what);
    // Example: step "set device" with server words "No such entity" gives "the device could not be
    // opened (No such entity)"; empty server words leave only the phrase.
    if (!serverWords.isEmpty()) text += QStringLiteral(" (") + serverWords + u')';
    return text;
}

} // namespace orbo::CaptureTexts
