// The images decoded ahead of the window: what is served for a prepared
// name, for one asked for without being prepared, for an unknown one, and at
// a requested size.

#include "ui/PreparedImages.h"

#include <QGuiApplication>
#include <QTest>

using namespace tarvex;

class PreparedImagesTest : public QObject {
    Q_OBJECT

    static QHash<QString, QString> files()
    {
        QHash<QString, QString> all = appImageFiles();
        all.insert(QStringLiteral("missing"), QStringLiteral(":/no/such/image.png"));
        return all;
    }

private Q_SLOTS:
    void servesEachNameWhetherPreparedOrNot_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("prepared");
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("served");
        QTest::newRow("icon, prepared") << "appIcon" << true << QSize() << QSize(256, 256);
        QTest::newRow("icon, asked for only") << "appIcon" << false << QSize() << QSize(256, 256);
        QTest::newRow("icon at a requested size") << "appIcon" << true << QSize(88, 88) << QSize(88, 88);
        QTest::newRow("a file that cannot be read") << "missing" << true << QSize() << QSize(0, 0);
        QTest::newRow("a name nobody gave") << "other" << true << QSize() << QSize(0, 0);
    }
    void servesEachNameWhetherPreparedOrNot()
    {
        QFETCH(QString, name);
        QFETCH(bool, prepared);
        QFETCH(QSize, requested);
        QFETCH(QSize, served);
        PreparedImages images(files());
        if (prepared)
            images.prepare(name);
        QSize size(-2, -2);
        const QImage image = images.requestImage(name, &size, requested);
        QCOMPARE(image.size(), served);
        QCOMPARE(size, served);
        QCOMPARE(image.isNull(), served.isEmpty());
    }

    // The GUI thread asks again when the screen comes back (a sign-out): the
    // same picture, from one decode.
    void askedTwiceServesTheSameImage()
    {
        PreparedImages images(files());
        images.prepare(QStringLiteral("appIcon"));
        images.prepare(QStringLiteral("appIcon"));
        const QImage first = images.requestImage(QStringLiteral("appIcon"), nullptr, QSize());
        const QImage second = images.requestImage(QStringLiteral("appIcon"), nullptr, QSize());
        QVERIFY(!first.isNull());
        QCOMPARE(first.cacheKey(), second.cacheKey());
    }

    // Going while a worker still decodes waits for it.
    void goesWhileDecoding()
    {
        auto images = std::make_unique<PreparedImages>(files());
        images->prepare(QStringLiteral("appIcon"));
        images.reset();
    }
};

QTEST_MAIN(PreparedImagesTest)
#include "PreparedImagesTest.moc"
