// "Send all sound through Orbo Stereo": makes the loopback's output the default, so that
// every program's sound goes through it, moves the streams already playing there, listens to
// the loopback and plays the sound on through the output that was the default, so the user
// still hears it. The same action undoes it (the old default back, the moved streams back,
// input and play-through as they were), and so does quitting, when this run did it.
//
// The state is the server's: "on" means the loopback output is the default output, whoever
// made it so; refresh() reads it again (the panel and the tray menu do when they open).
#pragma once

#include "audio/AudioDevices.h"
#include "audio/AudioRouting.h"

#include <QObject>
#include <QString>
#include <optional>
#include <vector>

namespace orbo {

class AudioPlatform;
class DisplayModel;

class SoundRouter : public QObject {
    Q_OBJECT
public:
    static inline const QString loopbackName = QStringLiteral("Orbo Stereo");
    static inline const QString actionTitle = QStringLiteral("Send all sound through Orbo Stereo");

    // The model and the platform must outlive the router; without routing it is never
    // available. Quitting the application undoes what this router did.
    SoundRouter(DisplayModel& model, AudioPlatform& platform, AudioRouting* routing,
                QObject* parent = nullptr);

    // Both halves of the loopback are there: an output and an input named "Orbo Stereo".
    bool available() const { return available_; }
    // All sound goes through the loopback: its output is the default output.
    bool active() const { return active_; }
    // This run sent the sound through the loopback (quitting sends it back).
    bool doneHere() const { return record_.has_value(); }
    // Why the last switch did not work, in words; empty when it did.
    const QString& problem() const { return problem_; }

    // Reads the devices and the default output again.
    void refresh();
    // Reads only the default output again (cheaper: for polling while a view shows the state).
    void refreshDefault();
    // Sends all sound through the loopback when it is not, else sends it back.
    void toggle();
    void sendAllSound();
    void sendSoundBack();
    // At quit: sends the sound back when this run sent it through the loopback.
    void undoOnQuit();

signals:
    // available, active, doneHere or problem changed.
    void changed();

private:
    // What sendAllSound changed, to put back.
    struct Record {
        QString previousDefault; // the output's name; empty: there was none
        QString previousOutputName;
        QString previousInputName;
        QString inputSet;  // the input chosen by the switch; empty: the input was kept
        QString outputSet; // the play-through output chosen by the switch
        std::vector<std::pair<std::uint32_t, QString>> moved; // stream, the output it came from
        std::vector<std::uint32_t> alreadyThere;              // streams that played to the loopback
    };

    bool readState();   // true when available or active changed
    bool readDefault(); // true when active changed
    void done();        // after an action: read the state again and notify
    std::optional<OutputDevice> loopbackOutput() const;
    std::optional<InputDevice> loopbackInput() const;
    std::optional<OutputDevice> outputNamed(const QString& name) const;
    std::optional<OutputDevice> returnTarget() const;
    QString outputName(AudioObjectId id) const;
    void moveStreamsAway(const OutputDevice& loopback, const Record& record);
    bool fail(const QString& what, OSStatus status);

    DisplayModel& model_;
    AudioPlatform& platform_;
    AudioRouting* routing_;
    std::vector<OutputDevice> outputs_; // every output, the loopback included, as last read
    bool available_ = false;
    bool active_ = false;
    QString problem_;
    std::optional<Record> record_;
};

} // namespace orbo
