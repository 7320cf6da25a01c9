// The camera module: the machine's cameras through Qt Multimedia, behind
// the plain device of CameraDevice.h. Built as a library of its own that
// the client loads when a scanner first opens a camera.

#include "ui/screens/qrscan/CameraDevice.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtGlobal>

#include <memory>

namespace tarvex::camera {

namespace {

// Drives one camera at a time through a Qt capture session and reports to its owner through the
// callbacks in events_. start and nextCamera choose a device by index_ and pass it to openCamera,
// whose connections move state_ and tell the owner. Frames reach onFrame from one sink at a time:
// the preview item's own when there is a preview, sink_ otherwise, and setPreview switches between
// them. The connections are made with context_ as receiver, so dropping that object cuts them
// together.
class MultimediaDevice final : public Device {
public:
    explicit MultimediaDevice(Events events) : events_(std::move(events)), context_(std::make_unique<QObject>())
    {
        session_.setVideoSink(&sink_);
        QObject::connect(&sink_, &QVideoSink::videoFrameChanged, context_.get(), [this](const QVideoFrame& f) { onFrame(f); });
    }
    ~MultimediaDevice() override
    {
        // The camera and the sinks report nothing more while they go.
        context_.reset();
        if (camera_)
            camera_->stop();
        // The output sits in the host's object tree, so the host may have destroyed it already;
        // the pointer is then null and the delete does nothing.
        delete output_.data();
    }

    void start() override
    {
        const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
        if (cameras.isEmpty()) {
            setState(State::NoCamera);
            return;
        }
        // The list can have shrunk since index_ was set, so the remainder brings it back into
        // range: index_ 2 with two cameras left opens camera 0.
        openCamera(cameras.value(index_ % cameras.size()));
    }

    void stop() override
    {
        if (camera_)
            camera_->stop();
        // NoCamera and Failed outlast a stop, so the reason can still be read afterwards.
        if (state_ == State::Running)
            setState(State::Idle);
    }

    State state() const override { return state_; }
    QString failure() const override { return failure_; }

    bool torchSupported() const override { return camera_ && camera_->isTorchModeSupported(QCamera::TorchOn); }
    bool torchOn() const override { return camera_ && camera_->torchMode() == QCamera::TorchOn; }
    void setTorch(bool on) override
    {
        if (!torchSupported())
            return;
        camera_->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
        // No torch signal is connected here, so the change is announced by hand.
        events_.capabilitiesChanged();
    }
    int cameraCount() const override { return int(QMediaDevices::videoInputs().size()); }
    void nextCamera() override
    {
        const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
        if (cameras.size() < 2)
            return;
        // Wraps after the last camera: with two of them, index 1 becomes (1 + 1) % 2 = 0.
        index_ = (index_ + 1) % int(cameras.size());
        openCamera(cameras[index_]);
    }

    void setPreview(QObject* host) override
    {
        QObject* output = videoOutputIn(host);
        // The preview's own sink shows the picture; frames are read from it too.
        QVideoSink* sink = output ? output->property("videoSink").value<QVideoSink*>() : nullptr;
        // Both possible sources are cut before one is connected. Otherwise a second call with the
        // same sink would connect it twice and onFrame would get each picture twice.
        QObject::disconnect(&sink_, nullptr, context_.get(), nullptr);
        if (previewSink_)
            QObject::disconnect(previewSink_, nullptr, context_.get(), nullptr);
        previewSink_ = sink;
        const auto onFrame = [this](const QVideoFrame& f) { this->onFrame(f); };
        if (sink) {
            session_.setVideoOutput(output);
            QObject::connect(sink, &QVideoSink::videoFrameChanged, context_.get(), onFrame);
        } else {
            session_.setVideoSink(&sink_);
            QObject::connect(&sink_, &QVideoSink::videoFrameChanged, context_.get(), onFrame);
        }
    }

private:
    // The screen's preview item, filled with a VideoOutput made here: the
    // screen itself imports no Qt Multimedia, so it loads in a build without.
    QObject* videoOutputIn(QObject* host)
    {
        auto* item = qobject_cast<QQuickItem*>(host);
        // The same host keeps the output it has. Another host, or none, first deletes the old
        // output; with none the result is null and setPreview falls back to sink_.
        if (item != hostItem_) {
            delete output_;
            hostItem_ = item;
            QQmlEngine* engine = item ? qmlEngine(item) : nullptr;
            if (engine) {
                QQmlComponent component(engine);
                component.setData("import QtQuick\nimport QtMultimedia\n"
                                  "VideoOutput { anchors.fill: parent; fillMode: VideoOutput.PreserveAspectCrop }",
                                  QUrl(QStringLiteral("qrc:/tarvex/camera/Preview.qml")));
                output_ = qobject_cast<QQuickItem*>(component.create(qmlContext(item)));
                if (output_) {
                    // The visual parent gives the anchors something to fill; the object parent
                    // below makes the host destroy the output with itself.
                    output_->setParentItem(item);
                    output_->setParent(item);
                } else {
                    qWarning().noquote() << "camera preview:" << component.errorString();
                }
            }
        }
        return output_;
    }

    void setState(State state)
    {
        // The owner is called only for a real change, so repeated reports of one state stay
        // silent.
        if (state == state_)
            return;
        state_ = state;
        events_.stateChanged();
    }

    void openCamera(const QCameraDevice& device)
    {
        // Assigning here destroys the camera used before, and its connections go with it.
        camera_ = std::make_unique<QCamera>(device);
        QObject::connect(camera_.get(), &QCamera::errorOccurred, context_.get(),
                         [this](QCamera::Error error, const QString& text) {
                             if (error == QCamera::NoError)
                                 return;
                             failure_ = text;
                             setState(State::Failed);
                         });
        // Only activation sets a state here; the way back to Idle is taken in stop().
        QObject::connect(camera_.get(), &QCamera::activeChanged, context_.get(), [this](bool active) {
            if (active)
                setState(State::Running);
            events_.capabilitiesChanged();
        });
        session_.setCamera(camera_.get());
        // Cleared before the start, so that an error raised by the start itself is kept.
        failure_.clear();
        camera_->start();
        events_.capabilitiesChanged();
    }

    void onFrame(const QVideoFrame& frame)
    {
        // The cheap checks come before toImage, which has to convert the whole picture; a frame
        // that the owner does not want costs no conversion.
        if (state_ != State::Running || !frame.isValid() || !events_.wanted())
            return;
        const QImage image = frame.toImage();
        if (!image.isNull())
            events_.frame(image);
    }

    Events events_;
    // What every connection above is made in: it goes first, with them.
    std::unique_ptr<QObject> context_;
    // The sink outlives the session that draws into it.
    QVideoSink sink_;
    QMediaCaptureSession session_;
    QPointer<QVideoSink> previewSink_;
    QPointer<QQuickItem> hostItem_;
    QPointer<QQuickItem> output_;
    // Declared after the session, so it is destroyed before it.
    std::unique_ptr<QCamera> camera_;
    int index_ = 0;
    State state_ = State::Idle;
    QString failure_;
};

} // namespace

} // namespace tarvex::camera

// C linkage keeps the symbol's name unmangled, so it can be looked up by a plain string. The
// caller owns the returned device.
extern "C" Q_DECL_EXPORT tarvex::camera::Device* tarvex_open_camera(tarvex::camera::Events events)
{
    return new tarvex::camera::MultimediaDevice(std::move(events));
}
