// The library window's load of 2,000 documents in 200 folders from a local zentrel-server:
// download, parse, the stored copy, the tree and the grid, as the window shows them. Goal:
// under 150 ms. Baseline: the download of the same reply alone. Also shown: the client's share,
// the same tree and grid rebuilt from the stored reply.
#include "DemoServer.h"
#include "SignedInClient.h"

#include "docs/FileTransfer.h"
#include "docs/Library.h"
#include "docs/forms/DocumentLibraryWindow.h"
#include "net/Requests.h"
#include "net/ServerPages.h"
#include "wire/Framing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Document d goes to folder d % FolderCount, so 2,000 documents over 200 folders gives exactly ten
// in each.
constexpr int FolderCount = 200;
constexpr int DocumentCount = 2000;
// Odd, so Median picks a true middle sample: index 5 of the 11 sorted runs.
constexpr int Runs = 11;
constexpr double GoalMs = 150;

// Sorts its own copy, taken by value, and returns the element at size / 2; for an even count that
// is the upper of the two middle values, and an empty list is out of range.
double Median(QList<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.at(samples.size() / 2);
}

}  // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is built, because the platform plugin is chosen at construction;
    // offscreen lets the window show and lay out with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DemoServer demo;
    SignedInClient client;
    if (!demo.start() || !client.signIn(demo.site(), u"admin"_s, u"admin123"_s)) {
        std::fprintf(stderr, "zentrel-server did not start or sign-in failed\n");
        return 2;
    }
    Session& session = client.session;

    // 200 folders, half of them inside another, and ten small documents in each.
    DocumentLibrary library(session);
    // Each folder's ID is read below as folders().constLast(), so the seeding relies on a newly
    // added folder ending up last in this list.
    library.downloadLibrary();
    QList<int> folders;
    for (int f = 0; f < FolderCount; ++f) {
        // Queues the name that this addFolder's prompt takes, one name per call.
        client.t.prompter.inputs << u"资料夹%1"_s.arg(f);
        // Odd folders nest in the folder made just before them, even ones go to the root (key 0):
        // f = 3 goes under folders.at(2), f = 4 under 0, giving 100 top-level and 100 nested
        // folders.
        const int parent = f % 2 == 1 ? folders.at(f - 1) : 0;
        if (!library.addFolder(FolderKey(parent))) {
            std::fprintf(stderr, "folder %d not added\n", f);
            return 2;
        }
        folders << library.folders().constLast().id;
    }
    QTemporaryDir dir;
    for (int d = 0; d < DocumentCount; ++d) {
        const QString path = dir.filePath(u"文档%1.txt"_s.arg(d));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // The content is the document's own index as text, so every file is 1 to 4 bytes and the
        // measured cost is in the count, not the size.
        file.write(QByteArray::number(d));
        file.close();
        // Folder 0 as the third argument and folders.at(d % FolderCount) as the fourth: d = 205
        // goes into folders.at(5); an empty reply counts as a failed upload.
        if (XmlUploadFile(session, path, 0, folders.at(d % FolderCount), u"XmlCommDocUpload.php"_s).isEmpty()) {
            std::fprintf(stderr, "document %d not uploaded\n", d);
            return 2;
        }
    }

    // The window holds its own DocumentLibrary on the same session, separate from the one used for
    // seeding, and it is the one timed below.
    DocumentLibraryWindow window(session);
    window.show();
    QList<double> loads;
    QList<double> downloads;
    QList<double> rebuilds;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        QString body;
        int timeout = 0;
        // The baseline fetches the same page the library loads and only keeps the text: no parse,
        // no model, no widgets.
        WebGetText(session, CompanyPageURL(session, u"CommDocClsAllDown.php"_s), body, Marker::End, timeout);
        downloads << clock.nsecsElapsed() / 1e6;

        clock.start();
        window.library().downloadLibrary();
        // Processing events inside the timed span counts the queued updates of the tree and grid,
        // not just the model change.
        app.processEvents();
        loads << clock.nsecsElapsed() / 1e6;

        clock.start();
        // Rebuilding from the stored reply needs no network, so this figure is the client's share
        // alone.
        window.library().rebuild();
        app.processEvents();
        rebuilds << clock.nsecsElapsed() / 1e6;
    }
    const double load = Median(loads);
    const double download = Median(downloads);
    std::printf("library of %lld documents in %lld folders (%lld tree nodes, %d grid rows)\n",
                qlonglong(window.library().documents().size()), qlonglong(window.library().folders().size()),
                qlonglong(window.library().tree().size()), window.library().grid().rowCount());
    std::printf("download alone (baseline):                 %7.2f ms (median of %d)\n", download, Runs);
    std::printf("download, parse, store, tree and grid:     %7.2f ms (median of %d), goal < %.0f ms %s\n", load, Runs,
                GoalMs, load < GoalMs ? "met" : "MISSED");
    std::printf("the client's share, from the stored reply: %7.2f ms (median of %d)\n", Median(rebuilds), Runs);
    // A ratio above 1 to the download is the client's overhead on top of the transfer; a ratio
    // below 1 to the goal means the goal was met.
    std::printf("ratio to the download alone: %.1fx; to the goal: %.2f\n", load / download, load / GoalMs);
    return 0;
}
