// An audio platform that passes every call on to a real one, and first calls a hook before
// each operation that talks to the audio server: listing the devices, asking for the
// defaults, making a unit, looking up its device, and making and connecting its stream. A test
// kills the server from the hook to put the loss at exactly that step of the model's way
// back. The real-time render call is passed on untouched.
#pragma once

#include "audio/AudioPlatform.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace orbo::test {

// Sits between the model and a real platform in both directions: calls go down to the inner
// platform, and the inner platform's events come back up through the private observer methods to
// whoever observes this platform. The model only ever holds Unit wrappers, never the inner units.
class InterruptingPlatform : public AudioPlatform, private AudioPlatformObserver {
public:
    using Hook = std::function<void(const char* step)>;

    // The inner platform's observer is this platform, which passes on what it hears.
    explicit InterruptingPlatform(AudioPlatform& inner) : inner_(inner) { inner_.setObserver(this); }
    ~InterruptingPlatform() override {
        // The observer is cleared only while it is still this object, so an observer set on the
        // inner platform afterwards is left in place.
        if (inner_.observer() == this) inner_.setObserver(nullptr);
    }

    // Called with the step's name before the inner call is made. A hook that kills the server
    // therefore makes that same call meet the loss. When it is empty, nothing is interrupted.
    Hook beforeStep;

    OSStatus deviceList(std::vector<AudioObjectId>& ids) override {
        step("deviceList");
        return inner_.deviceList(ids);
    }
    OSStatus defaultInputDevice(AudioObjectId& id) override {
        step("defaultInputDevice");
        return inner_.defaultInputDevice(id);
    }
    OSStatus defaultOutputMonitor(AudioObjectId& id) override {
        step("defaultOutputMonitor");
        return inner_.defaultOutputMonitor(id);
    }
    // No hook runs here or in the other plain pass-throughs, so a loss can be placed only at the
    // named steps.
    OSStatus monitoredOutput(AudioObjectId input, AudioObjectId& output) override {
        return inner_.monitoredOutput(input, output);
    }
    OSStatus streamConfiguration(AudioObjectId id, Scope scope,
                                 std::vector<std::uint32_t>& channels) override {
        return inner_.streamConfiguration(id, scope, channels);
    }
    OSStatus deviceName(AudioObjectId id, QString& name) override { return inner_.deviceName(id, name); }
    OSStatus transportType(AudioObjectId id, std::uint32_t& transport) override {
        return inner_.transportType(id, transport);
    }
    OSStatus nominalSampleRate(AudioObjectId id, double& rate) override {
        return inner_.nominalSampleRate(id, rate);
    }
    bool findHalComponent() override { return inner_.findHalComponent(); }
    OSStatus newInstance(AudioUnit*& unit) override {
        step("newInstance");
        AudioUnit* inner = nullptr;
        const OSStatus status = inner_.newInstance(inner);
        // A wrapper is made only when the inner platform returns a unit. The inner status is
        // returned unchanged either way, so a failed creation reaches the caller as it would
        // without the wrapper.
        unit = inner ? units_.emplace_back(std::make_unique<Unit>(*this, inner)).get() : nullptr;
        return status;
    }
    void dispose(AudioUnit* unit) override {
        const auto it =
            std::find_if(units_.begin(), units_.end(), [&](const auto& u) { return u.get() == unit; });
        // A unit this platform did not make, or has already disposed, is ignored.
        if (it == units_.end()) return;
        inner_.dispose((*it)->inner);
        // Erasing the entry destroys the wrapper, so the caller's pointer is dangling from here
        // on.
        units_.erase(it);
    }
    AuthorizationStatus authorizationStatus() override { return inner_.authorizationStatus(); }
    void requestAccess(std::function<void(bool)> completion) override {
        inner_.requestAccess(std::move(completion));
    }
    bool serverAvailable() const override { return inner_.serverAvailable(); }

private:
    // Forwards every call to the inner unit. Only setCurrentDevice, initialize and start run the
    // hook first, and render is not touched because it is the real-time path.
    struct Unit : AudioUnit {
        Unit(InterruptingPlatform& platform, AudioUnit* inner) : platform(platform), inner(inner) {}
        OSStatus enableIO(Scope scope, std::uint32_t element, bool enable) override {
            return inner->enableIO(scope, element, enable);
        }
        OSStatus setCurrentDevice(AudioObjectId device) override {
            platform.step("setCurrentDevice");
            return inner->setCurrentDevice(device);
        }
        OSStatus setStreamFormat(Scope scope, std::uint32_t element,
                                 const AudioStreamFormat& format) override {
            return inner->setStreamFormat(scope, element, format);
        }
        OSStatus setInputCallback(AudioCallback callback, void* context) override {
            return inner->setInputCallback(callback, context);
        }
        OSStatus setRenderCallback(AudioCallback callback, void* context) override {
            return inner->setRenderCallback(callback, context);
        }
        OSStatus initialize() override {
            platform.step("initialize");
            return inner->initialize();
        }
        OSStatus start() override {
            platform.step("start");
            return inner->start();
        }
        OSStatus stop() override { return inner->stop(); }
        OSStatus uninitialize() override { return inner->uninitialize(); }
        OSStatus render(RenderActionFlags* flags, const AudioTimeStamp* timeStamp, std::uint32_t bus,
                        std::uint32_t frames, AudioBufferList* data) override {
            return inner->render(flags, timeStamp, bus, frames, data);
        }
        InterruptingPlatform& platform;
        AudioUnit* inner;
    };

    void step(const char* name) {
        if (beforeStep) beforeStep(name);
    }
    // Maps an inner unit back to its wrapper by a linear search. It returns nullptr once the
    // wrapper has been disposed.
    AudioUnit* outer(AudioUnit* inner) const {
        for (const auto& unit : units_)
            if (unit->inner == inner) return unit.get();
        return nullptr;
    }

    // observer() is this platform's own observer from the AudioPlatform base. Each event is
    // dropped while none is set.
    void audioServerLost(OSStatus status) override {
        if (observer()) observer()->audioServerLost(status);
    }
    void audioServerBack() override {
        if (observer()) observer()->audioServerBack();
    }
    void audioDevicesChanged() override {
        if (observer()) observer()->audioDevicesChanged();
    }
    void audioUnitFailed(AudioUnit* unit, OSStatus status) override {
        // The failed unit is translated to the wrapper the model holds. After a dispose, the model
        // is told of nullptr instead.
        if (observer()) observer()->audioUnitFailed(outer(unit), status);
    }

    AudioPlatform& inner_;
    // Owns the wrappers. They live from newInstance until dispose or until this platform is
    // destroyed.
    std::vector<std::unique_ptr<Unit>> units_;
};

} // namespace orbo::test
