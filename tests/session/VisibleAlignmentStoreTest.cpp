// The visible camera's alignments per module, camera and distance, kept as JSON.
#include "session/VisibleAlignmentStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Fixes every field except scale, quarter turns and mirror, so two samples compare equal exactly
// when those three match.
fusion::TAlignment Sample(double scale, int turns, bool mirror) {
    fusion::TAlignment a;
    a.scale = scale;
    a.offsetX = 1.25;
    a.offsetY = -0.5;
    a.quarterTurns = turns;
    a.fineDegrees = -3.75;
    a.mirror = mirror;
    a.visibleWidth = 800;
    a.visibleHeight = 600;
    return a;
}

}  // namespace

TEST(VisibleAlignmentStore, KeepsOnePerModuleCameraAndDistance) {
    QTemporaryDir dir;
    const QString path = dir.filePath("alignments.json");
    TVisibleAlignmentStore store;
    QString error;
    // Loading a path that does not exist yet succeeds and leaves the store empty.
    ASSERT_TRUE(store.Load(path, &error));  // none yet: empty
    const TAlignmentKey near{"M1", "/dev/video0", "1 m"}, far{"M1", "/dev/video0", "3 m"},
        rtsp{"M1", "rtspsrc location=rtsp://cam/s ! decodebin", "1 m"}, other{"M2", "/dev/video0", "1 m"};
    ASSERT_TRUE(store.Put(near, Sample(0.05, 0, false), &error));
    ASSERT_TRUE(store.Put(far, Sample(0.051, 1, true), &error));
    ASSERT_TRUE(store.Put(rtsp, Sample(0.02, 2, false), &error));
    ASSERT_TRUE(store.Put(near, Sample(0.049, 3, false), &error));  // replaces
    // An empty distance, and below a negative scale, are refused without adding anything, so three
    // entries remain: near (holding its replacement), far and rtsp.
    EXPECT_FALSE(store.Put({"M1", "/dev/video0", ""}, Sample(0.05, 0, false), &error));
    EXPECT_FALSE(store.Put(other, Sample(-1, 0, false), &error));
    EXPECT_EQ(store.Count(), 3);
    ASSERT_TRUE(store.Save(path, &error)) << error.toStdString();

    TVisibleAlignmentStore back;
    ASSERT_TRUE(back.Load(path, &error)) << error.toStdString();
    fusion::TAlignment a;
    ASSERT_TRUE(back.Find(near, a));
    EXPECT_EQ(a, Sample(0.049, 3, false));
    ASSERT_TRUE(back.Find(far, a));
    EXPECT_EQ(a, Sample(0.051, 1, true));
    ASSERT_TRUE(back.Find(rtsp, a));
    EXPECT_EQ(a, Sample(0.02, 2, false));
    EXPECT_FALSE(back.Find(other, a));
    // Only distances for this module and this exact camera string are listed, so rtsp's "1 m" is
    // not counted again; the list comes back as "1 m" then "3 m".
    EXPECT_EQ(back.Distances("M1", "/dev/video0"), QStringList({"1 m", "3 m"}));
    EXPECT_TRUE(back.Remove(far));
    // Removing a key that is no longer there reports false.
    EXPECT_FALSE(back.Remove(far));
    EXPECT_EQ(back.Distances("M1", "/dev/video0"), QStringList({"1 m"}));
}

// Every kind of damage is refused with a message naming it, and the store keeps what
// it had.
TEST(VisibleAlignmentStore, RefusesBadInputWithAMessage) {
    TVisibleAlignmentStore good;
    QString error;
    ASSERT_TRUE(good.Put({"M", "/dev/video0", "1 m"}, Sample(0.05, 0, false), &error));
    // The JSON of a one-entry store; every refused case below must leave a store's output equal to
    // this.
    const QByteArray valid = good.ToJson();
    auto entry = [](const QString &fields) {
        return QStringLiteral(R"({"format":"korvale-visible-alignments","version":1,"alignments":[{%1}]})")
            .arg(fields)
            .toUtf8();
    };
    // A complete valid entry; each case changes exactly one field of it, so a refusal can only
    // come from that change.
    const QString ok =
        R"("module":"M","camera":"c","distance":"1 m","scale":0.05,"offsetX":0,"offsetY":0,)"
        R"("quarterTurns":0,"fineDegrees":0,"mirror":false,"visibleWidth":640,"visibleHeight":480)";
    ASSERT_TRUE(TVisibleAlignmentStore().FromJson(entry(ok), &error)) << error.toStdString();
    struct TCase {
        QByteArray json;
        const char *says;
    };
    // Closes the first object and opens a second inside the template's braces, giving two entries
    // with the same module, camera and distance.
    QString dup = ok + "}, {" + ok;
    const TCase cases[] = {
        {"{\"format\": ", "not JSON"},
        {R"({"format":"something else","version":1,"alignments":[]})", "not a file"},
        {R"({"format":"korvale-visible-alignments","version":2,"alignments":[]})", "version"},
        {R"({"format":"korvale-visible-alignments","version":1})", "no list"},
        {entry(QString(ok).replace("\"scale\":0.05", "\"scale\":\"big\"")), "scale"},
        {entry(QString(ok).replace("\"scale\":0.05", "\"scale\":0")), "scale"},
        {entry(QString(ok).replace("\"quarterTurns\":0", "\"quarterTurns\":1.5")), "quarterTurns"},
        {entry(QString(ok).replace("\"quarterTurns\":0", "\"quarterTurns\":5")), "quarter turns"},
        {entry(QString(ok).replace("\"fineDegrees\":0", "\"fineDegrees\":90")), "fine rotation"},
        {entry(QString(ok).replace("\"mirror\":false", "\"mirror\":0")), "mirror"},
        {entry(QString(ok).replace("\"visibleWidth\":640,", "")), "visibleWidth"},
        {entry(QString(ok).replace("\"distance\":\"1 m\"", "\"distance\":\" \"")), "distance"},
        {entry(dup), "second alignment"},
    };
    // Each case starts from a store loaded with valid; comparing ToJson afterwards shows a refused
    // FromJson keeps the earlier content, and clearing error makes the checked message come from
    // this case alone.
    for (const TCase &c : cases) {
        TVisibleAlignmentStore store;
        ASSERT_TRUE(store.FromJson(valid, &error));
        error.clear();
        EXPECT_FALSE(store.FromJson(c.json, &error)) << c.json.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << c.says << " / " << error.toStdString();
        EXPECT_EQ(store.ToJson(), valid) << c.says;
    }
    // A file holding cut-off JSON makes Load fail, and its message begins with the file's path.
    QTemporaryDir dir;
    QFile file(dir.filePath("bad.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[1,2");
    file.close();
    TVisibleAlignmentStore store;
    EXPECT_FALSE(store.Load(file.fileName(), &error));
    EXPECT_TRUE(error.startsWith(file.fileName()));
}
