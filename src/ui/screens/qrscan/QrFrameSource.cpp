#include "ui/screens/qrscan/QrFrameSource.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>

namespace tarvex {

bool ImageFrameSource::showFile(const QString& path)
{
    QImage image(path);
    if (image.isNull())
        return false;
    show(image);
    return true;
}

void ImageFrameSource::show(const QImage& image)
{
    if (running_ && !image.isNull())
        Q_EMIT frameReady(image);
}

namespace {

class CameraFrameSource final : public QrFrameSource {
public:
    explicit CameraFrameSource(QObject* parent) : QrFrameSource(parent)
    {
        session_.setVideoSink(&sink_);
        connect(&sink_, &QVideoSink::videoFrameChanged, this, &CameraFrameSource::onFrame);
    }
    ~CameraFrameSource() override { stop(); }

    void start() override
    {
        const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
        if (cameras.isEmpty()) {
            setStatus(Status::NoCamera);
            return;
        }
        openCamera(cameras.value(index_ % cameras.size()));
    }

    void stop() override
    {
        if (camera_)
            camera_->stop();
        if (status_ == Status::Running)
            setStatus(Status::Idle);
    }

    Status status() const override { return status_; }
    QString failure() const override { return failure_; }

    bool torchSupported() const override { return camera_ && camera_->isTorchModeSupported(QCamera::TorchOn); }
    bool torchOn() const override { return camera_ && camera_->torchMode() == QCamera::TorchOn; }
    void setTorch(bool on) override
    {
        if (!torchSupported())
            return;
        camera_->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
        Q_EMIT capabilitiesChanged();
    }
    int cameraCount() const override { return int(QMediaDevices::videoInputs().size()); }
    void nextCamera() override
    {
        const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
        if (cameras.size() < 2)
            return;
        index_ = (index_ + 1) % int(cameras.size());
        openCamera(cameras[index_]);
    }

    void setPreview(QObject* output) override
    {
        // The preview's own sink shows the picture; frames are read from it too.
        preview_ = output;
        QVideoSink* sink = output ? output->property("videoSink").value<QVideoSink*>() : nullptr;
        disconnect(&sink_, nullptr, this, nullptr);
        if (previewSink_)
            disconnect(previewSink_, nullptr, this, nullptr);
        previewSink_ = sink;
        if (sink) {
            session_.setVideoOutput(output);
            connect(sink, &QVideoSink::videoFrameChanged, this, &CameraFrameSource::onFrame);
        } else {
            session_.setVideoSink(&sink_);
            connect(&sink_, &QVideoSink::videoFrameChanged, this, &CameraFrameSource::onFrame);
        }
    }

private:
    void setStatus(Status status)
    {
        if (status == status_)
            return;
        status_ = status;
        Q_EMIT statusChanged();
    }

    void openCamera(const QCameraDevice& device)
    {
        camera_ = std::make_unique<QCamera>(device);
        connect(camera_.get(), &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString& text) {
            if (error == QCamera::NoError)
                return;
            failure_ = text;
            setStatus(Status::CameraFailed);
        });
        connect(camera_.get(), &QCamera::activeChanged, this, [this](bool active) {
            if (active)
                setStatus(Status::Running);
            Q_EMIT capabilitiesChanged();
        });
        session_.setCamera(camera_.get());
        failure_.clear();
        camera_->start();
        Q_EMIT capabilitiesChanged();
    }

    void onFrame(const QVideoFrame& frame)
    {
        if (status_ != Status::Running || paused() || !frame.isValid())
            return;
        const QImage image = frame.toImage();
        if (!image.isNull())
            Q_EMIT frameReady(image);
    }

    // The sink outlives the session that draws into it.
    QVideoSink sink_;
    QMediaCaptureSession session_;
    QPointer<QVideoSink> previewSink_;
    QPointer<QObject> preview_;
    std::unique_ptr<QCamera> camera_;
    int index_ = 0;
    Status status_ = Status::Idle;
    QString failure_;
};

} // namespace

std::unique_ptr<QrFrameSource> makeCameraFrameSource(QObject* parent)
{
    return std::make_unique<CameraFrameSource>(parent);
}

} // namespace tarvex

#include "moc_QrFrameSource.cpp"
