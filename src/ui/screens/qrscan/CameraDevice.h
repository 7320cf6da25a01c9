#pragma once
// The camera as the camera module gives it. The module carries the
// multimedia libraries (and through them the sound and codec libraries) and
// is loaded the first time a scanner opens a camera, so that a start of the
// client loads none of them. Plain C++ without a meta-object, so that the
// client and the module share it without linking each other.

#include <QImage>
#include <QString>

#include <functional>

class QObject;

namespace tarvex::camera {

// In this order.
enum class State {
    Idle,     // not started
    Running,  // frames arrive
    NoCamera, // the machine has no camera
    Failed,   // the camera could not be opened (access refused, in use, broken)
};

// How a device reports; each is called on the thread that owns the device.
struct Events {
    // Whether a frame is wanted now: a frame that is not is never converted.
    std::function<bool()> wanted;
    std::function<void(const QImage&)> frame;
    std::function<void()> stateChanged;
    std::function<void()> capabilitiesChanged;
};

class Device {
public:
    virtual ~Device() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual State state() const = 0;
    // The camera's own failure text, when it gave one.
    virtual QString failure() const = 0;
    virtual bool torchSupported() const = 0;
    virtual bool torchOn() const = 0;
    virtual void setTorch(bool on) = 0;
    virtual int cameraCount() const = 0;
    virtual void nextCamera() = 0;
    // Where the live picture is shown: an item of the screen that the device
    // fills with a video output of its own (or none).
    virtual void setPreview(QObject* output) = 0;
};

// The module's one export: a new device that reports through `events`; the
// caller owns it.
using OpenDevice = Device* (*)(Events events);
inline constexpr const char* kOpenDeviceSymbol = "tarvex_open_camera";
// The module's file, without the platform's prefix and suffix, in the
// program's folder.
inline constexpr const char* kModuleName = "tarvex_camera";

} // namespace tarvex::camera
