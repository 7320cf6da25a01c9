#pragma once
// Where the scanner's pictures come from: a camera, or (on a machine without
// one, and in tests) image files. The scanner only sees frames.

#include <QImage>
#include <QObject>
#include <QString>

#include <memory>

namespace tarvex {

class QrFrameSource : public QObject {
    Q_OBJECT
public:
    // In this order.
    enum class Status {
        Idle,         // not started
        Running,      // frames arrive
        NoCamera,     // the machine has no camera
        CameraFailed, // the camera could not be opened (access refused, in use, broken)
    };

    using QObject::QObject;

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual Status status() const = 0;
    // The camera's own failure text, when it gave one.
    virtual QString failure() const { return {}; }

    virtual bool torchSupported() const { return false; }
    virtual bool torchOn() const { return false; }
    virtual void setTorch(bool) {}
    virtual int cameraCount() const { return 0; }
    virtual void nextCamera() {}
    // Where the camera's live picture is shown: an item that the camera fills
    // with its own video output (or none).
    virtual void setPreview(QObject*) {}
    // While paused a camera hands out no frames (the scanner is busy with one).
    void setPaused(bool paused) { paused_ = paused; }
    bool paused() const { return paused_; }

Q_SIGNALS:
    void frameReady(const QImage& frame);
    void statusChanged();
    void capabilitiesChanged();

private:
    bool paused_ = false;
};

// Frames from image files: each `show` hands the picture to the scanner once.
class ImageFrameSource final : public QrFrameSource {
    Q_OBJECT
public:
    using QrFrameSource::QrFrameSource;
    void start() override { running_ = true; Q_EMIT statusChanged(); }
    void stop() override { running_ = false; Q_EMIT statusChanged(); }
    Status status() const override { return running_ ? Status::Running : Status::Idle; }
    // False when the file is not a picture.
    bool showFile(const QString& path);
    void show(const QImage& image);

private:
    bool running_ = false;
};

// The machine's cameras through the camera module (CameraDevice.h); the
// first one at first. The module is looked for in `moduleFolder` (the
// program's folder when empty) when the camera first starts; without it the
// source fails with the loader's text.
std::unique_ptr<QrFrameSource> makeCameraFrameSource(QObject* parent = nullptr, const QString& moduleFolder = {});

} // namespace tarvex
