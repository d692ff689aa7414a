// Publishes the loopback device on the running PulseAudio (or PipeWire's PulseAudio
// service) as a pipe sink and a pipe source, both described "Orbo Stereo", and removes
// them again. The pipes are FIFOs the host reads the sink's audio from and writes the
// source's audio into.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

struct pa_threaded_mainloop;
struct pa_context;

namespace orbo::loopback {

class PulsePipes {
public:
    static constexpr const char* sinkName = "orbo_stereo";
    static constexpr const char* sourceName = "orbo_stereo_input";

    ~PulsePipes();

    // Connects to the server; false with errorString() when no server answers.
    bool connect();
    // True while the connection to the server is up.
    bool connected() const;
    bool deviceExists(bool& exists);
    // Unloads pipe modules a killed host left behind: module-pipe-sink and module-pipe-source
    // whose file is one of the given FIFO paths. Only the host holding the lock of the folder
    // those paths are in may call this, since that proves no other host uses them. Sets
    // `removed` to the number of modules unloaded; false with errorString() when the server
    // could not be asked.
    bool removeStaleModules(const QStringList& fifoPaths, int& removed);
    // Loads the two modules for the given FIFO paths; false with errorString() on failure.
    bool publish(const QString& description, const QString& sinkFifo, const QString& sourceFifo,
                 uint32_t rate);
    // Unloads whatever publish() loaded.
    void unpublish();

    QString errorString() const { return error_; }

private:
    bool loadModule(const char* name, const QByteArray& arguments, uint32_t& index);
    void unloadModule(uint32_t& index);

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    uint32_t sinkModule_ = UINT32_MAX;
    uint32_t sourceModule_ = UINT32_MAX;
    QString error_;
};

} // namespace orbo::loopback
