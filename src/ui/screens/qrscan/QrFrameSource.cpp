/*
 * Supplies the scanner with pictures from image files or from a camera whose code sits in a
 * library loaded on demand. The camera source opens that library at its first start() and from
 * then on passes calls to the device it got. Until then its queries give defaults and a preview
 * item is only remembered. The device answers through callbacks, which open() turns into the
 * signals of the frame source.
 */
#include "ui/screens/qrscan/QrFrameSource.h"
#include "ui/screens/qrscan/CameraDevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QLoggingCategory>
#include <QPointer>

namespace tarvex {

bool ImageFrameSource::showFile(const QString& path)
{
    QImage image(path);
    if (image.isNull())
        return false;
    // True means that the file was read; a source that is not running still drops the picture in
    // show().
    show(image);
    return true;
}

void ImageFrameSource::show(const QImage& image)
{
    if (running_ && !image.isNull())
        Q_EMIT frameReady(image);
}

namespace {

Q_LOGGING_CATEGORY(lcCamera, "tarvex.ui.camera")

// The camera module's device behind the scanner's frame source. The module
// is loaded when the camera is first started.
class CameraFrameSource final : public QrFrameSource {
public:
    CameraFrameSource(QString moduleFolder, QObject* parent)
        : QrFrameSource(parent), moduleFolder_(std::move(moduleFolder))
    {
    }

    void start() override
    {
        // After a failed open there is still no device, so the next start() tries the module
        // again.
        if (!device_ && !open())
            return;
        device_->start();
    }
    void stop() override
    {
        if (device_)
            device_->stop();
    }
    Status status() const override
    {
        // Without a device, a failure text means that loading was tried and failed; no text means
        // that it was not tried yet.
        if (!device_)
            return failure_.isEmpty() ? Status::Idle : Status::CameraFailed;
        switch (device_->state()) {
        case camera::State::Idle: return Status::Idle;
        case camera::State::Running: return Status::Running;
        case camera::State::NoCamera: return Status::NoCamera;
        case camera::State::Failed: return Status::CameraFailed;
        }
        // Reached only by a value outside the four states above.
        return Status::CameraFailed;
    }
    // Once there is a device its own text counts, and the loader's is no longer read.
    QString failure() const override { return device_ ? device_->failure() : failure_; }

    bool torchSupported() const override { return device_ && device_->torchSupported(); }
    bool torchOn() const override { return device_ && device_->torchOn(); }
    void setTorch(bool on) override
    {
        if (device_)
            device_->setTorch(on);
    }
    int cameraCount() const override { return device_ ? device_->cameraCount() : 0; }
    void nextCamera() override
    {
        if (device_)
            device_->nextCamera();
    }
    void setPreview(QObject* output) override
    {
        // Kept even without a device, so that open() can pass on a preview that was set before the
        // first start.
        preview_ = output;
        if (device_)
            device_->setPreview(output);
    }

private:
    bool open()
    {
        // Only from the program's own folder.
        QLibrary module(QDir(moduleFolder_).filePath(QString::fromLatin1(camera::kModuleName)));
        // resolve() loads the library when needed, so a missing file and a missing symbol both end
        // in the branch below. The QLibrary object may go at the end of this function, as its
        // destructor does not unload.
        auto openDevice = reinterpret_cast<camera::OpenDevice>(module.resolve(camera::kOpenDeviceSymbol));
        if (!openDevice) {
            failure_ = module.errorString();
            qCWarning(lcCamera).noquote() << "camera module not loaded: " + failure_;
            Q_EMIT statusChanged();
            return false;
        }
        camera::Events events;
        // Asked anew for each frame, so setPaused takes effect without a call to the device. The
        // callbacks may hold this, because the device is owned by this object.
        events.wanted = [this] { return !paused(); };
        events.frame = [this](const QImage& frame) { Q_EMIT frameReady(frame); };
        events.stateChanged = [this] { Q_EMIT statusChanged(); };
        events.capabilitiesChanged = [this] { Q_EMIT capabilitiesChanged(); };
        device_.reset(openDevice(std::move(events)));
        if (preview_)
            device_->setPreview(preview_);
        return true;
    }

    QString moduleFolder_;
    // The module stays loaded once opened: the device's code lives in it.
    std::unique_ptr<camera::Device> device_;
    QPointer<QObject> preview_;
    QString failure_;
};

} // namespace

std::unique_ptr<QrFrameSource> makeCameraFrameSource(QObject* parent, const QString& moduleFolder)
{
    return std::make_unique<CameraFrameSource>(
        moduleFolder.isEmpty() ? QCoreApplication::applicationDirPath() : moduleFolder, parent);
}

} // namespace tarvex

#include "moc_QrFrameSource.cpp"
