// The window's side of the archive: a pass from the archive shown in the main window on the
// frame asked for, a Trends point opening the frame behind it, the Passes list, reads that
// never hold the window, an archive that cannot be read or is not there yet, and a password
// that never reaches the settings file.
#include "ui/archive/archive_menu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "archive/archive.h"
#include "archive/archive_time.h"
#include "archive/source_import.h"
#include "archive/trend_query.h"
#include "ui/archive/passes_window.h"
#include "ui/live/archive_password.h"
#include "ui/live/user_settings.h"
#include "ui/shell/main_window.h"
#include "ui/trends/trend_chart.h"
#include "ui/trends/trends_window.h"

namespace quilmar {
namespace {

const QString kDemoLog = QStringLiteral(QUILMAR_SOURCE_DIR "/samples/demo.kss");

class ArchiveMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    archivePath = folder.filePath(QStringLiteral("archive.sqlite"));
    window.SetMessageReporter(
        [this](QMessageBox::Icon, const QString&, const QString& text) { messages << text; });
    menu = new ArchiveMenu(window);
    menu->UseSettingsFile(folder.filePath(QStringLiteral("settings.ini")));
  }

  void AddDemoLog() {
    Archive archive;
    QString error;
    ASSERT_TRUE(archive.Open(*ParseArchiveLocation(archivePath, error)))
        << archive.Error().toStdString();
    const ImportOutcome outcome = ImportFile(archive, kDemoLog, QStringLiteral("XQ1ABC"));
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
  }

  // Waits for the read the menu started; false when it did not end in time.
  bool ReadEnds() {
    return QTest::qWaitFor([&] { return !menu->IsReading(); }, 20000);
  }

  std::vector<ArchivedPass> Passes() {
    std::vector<ArchivedPass> passes;
    Archive archive;
    EXPECT_TRUE(archive.Open(*menu->Location(), true));
    EXPECT_TRUE(ForEachPass(archive, [&](const ArchivedPass& pass) { passes.push_back(pass); }));
    return passes;
  }

  // The frame number of the frame with key, from the archive itself.
  int FrameNumberOfKey(std::int64_t key) {
    Archive archive;
    EXPECT_TRUE(archive.Open(*menu->Location(), true));
    QSqlQuery query(archive.Database());
    query.prepare("SELECT frame_number FROM frame WHERE id = ?");
    query.addBindValue(QVariant::fromValue(static_cast<qint64>(key)));
    EXPECT_TRUE(query.exec() && query.next()) << archive.Error().toStdString();
    return query.value(0).toInt();
  }

  // The frame the main window stands on.
  const FrameRecord& ShownFrame() {
    const int row = window.findChild<QScrollBar*>(QStringLiteral("HScroll1"))->value();
    return window.tableModel().Table().Record(row);
  }

  QTemporaryDir folder;
  QString archivePath;
  MainWindow window;
  ArchiveMenu* menu = nullptr;
  QStringList messages;
};

TEST_F(ArchiveMenuTest, PassOpensInTheWindowOnTheFrameAsked) {
  AddDemoLog();
  ASSERT_TRUE(menu->UseArchive(archivePath));
  const std::vector<ArchivedPass> passes = Passes();
  ASSERT_EQ(passes.size(), 1u);
  // A frame near the end, asked for by its key: the window stands on that frame.
  std::vector<std::int64_t> keys;
  {
    Archive archive;
    ASSERT_TRUE(archive.Open(*menu->Location(), true));
    ASSERT_TRUE(ReadFramesBetween(archive, passes[0].startTime, passes[0].endTime,
                                  [&](const ArchivedFrameRead& read) {
                                    keys.push_back(read.key);
                                    return true;
                                  }));
  }
  ASSERT_GT(keys.size(), 220u);
  const std::int64_t key = keys[keys.size() - 20];
  menu->OpenPass(passes[0], key);
  ASSERT_TRUE(ReadEnds());
  const FrameTableModel& model = window.tableModel();
  EXPECT_EQ(model.RowCount(), 242);
  EXPECT_EQ(model.Missing().Count(), 8);
  EXPECT_GT(window.findChild<QScrollBar*>(QStringLiteral("HScroll1"))->value(), 200);
  EXPECT_EQ(ShownFrame().frameNumber, FrameNumberOfKey(key));
  EXPECT_TRUE(model.Source().contains(passes[0].start)) << model.Source().toStdString();
  EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// A point clicked on the Trends chart opens the frame behind it in the main window: a frame's
// point by its key, an hour's extreme as the frame of that hour with that value (not the
// hour's first or last frame, where the overview draws it); the main window comes forward.
TEST_F(ArchiveMenuTest, PointClickedInTrendsOpensTheFrameBehindIt) {
  constexpr int kBatteryVolts = 18;
  AddDemoLog();
  ASSERT_TRUE(menu->UseArchive(archivePath));
  menu->OpenTrends();
  TrendsWindow* trends = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    trends = trends ? trends : qobject_cast<TrendsWindow*>(top);
  }
  ASSERT_NE(trends, nullptr);
  const ArchivedPass pass = Passes().at(0);
  const std::int64_t hour = pass.startTime.toSecsSinceEpoch() / 3600 * 3600;
  Archive archive;
  ASSERT_TRUE(archive.Open(*menu->Location(), true));
  struct Case {
    const char* name;
    bool highest;
    bool byKey;
  };
  const Case cases[] = {{"highest of the hour", true, false},
                        {"lowest of the hour", false, false},
                        {"a frame by its key", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<TrendFrame> frame =
        FrameOfExtreme(archive, kBatteryVolts, {hour, hour + 3599}, c.highest);
    ASSERT_TRUE(frame.has_value()) << archive.Error().toStdString();
    TrendPointRef point;
    point.parameterRow = kBatteryVolts;
    // The overview draws an hour's lowest at its first frame's time, its highest at its last.
    point.time = static_cast<double>(c.highest ? pass.endTime.toSecsSinceEpoch()
                                               : pass.startTime.toSecsSinceEpoch());
    point.hourHighest = c.highest;
    if (c.byKey) {
      point.time = static_cast<double>(frame->utcSeconds);
      point.key = frame->key;
    }
    trends->activateWindow();
    emit trends->Chart()->pointClicked(point);
    ASSERT_TRUE(ReadEnds());
    EXPECT_EQ(window.tableModel().RowCount(), 242);
    EXPECT_EQ(ShownFrame().frameNumber, FrameNumberOfKey(frame->key));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
  }
  menu->CloseAll();
}

// Add Logs... adds in the background and reports per file; the same log again adds nothing,
// and an unreadable file is named with its reason.
TEST_F(ArchiveMenuTest, AddLogsReportsEachFileAndAddsALogOnce) {
  ASSERT_TRUE(menu->UseArchive(archivePath));
  const QString gone = folder.filePath(QStringLiteral("gone.kss"));
  struct Case {
    QStringList files;
    const char* expected;
  };
  const Case cases[] = {
      {{kDemoLog}, "demo.kss: 242 new frames, 0 already archived, 1 rejected, 0 warnings"},
      {{kDemoLog, gone}, "demo.kss: already archived"},
      {{gone}, "gone.kss"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    messages.clear();
    menu->SetLogsChooser([&](const QString&) {
      return ArchiveMenu::LogsToAdd{c.files, QStringLiteral("XQ1ABC")};
    });
    menu->ChooseLogsToAdd();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 20000));
    EXPECT_TRUE(messages[0].contains(QString::fromUtf8(c.expected))) << messages[0].toStdString();
  }
  EXPECT_TRUE(messages[0].contains(QStringLiteral("gone.kss:"))) << messages[0].toStdString();
  Archive archive;
  ASSERT_TRUE(archive.Open(*menu->Location(), true));
  std::int64_t frames = 0;
  ASSERT_TRUE(ForEachPass(archive, [&](const ArchivedPass& pass) { frames += pass.frames; }));
  EXPECT_EQ(frames, 242);
}

// Add Logs' dialog shows as soon as the adding begins, and its bar moves with the bytes read.
TEST_F(ArchiveMenuTest, AddLogsShowsItsProgressAtOnceAndMovesIt) {
  ASSERT_TRUE(menu->UseArchive(archivePath));
  menu->AddFiles({kDemoLog});
  auto* dialog = window.findChild<QProgressDialog*>(QStringLiteral("addLogsProgress"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  auto* bar = dialog->findChild<QProgressBar*>();
  ASSERT_NE(bar, nullptr);
  QSignalSpy moved(bar, &QProgressBar::valueChanged);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 20000));
  QList<int> values;
  for (const QList<QVariant>& change : moved) {
    values << change[0].toInt();
  }
  EXPECT_TRUE(values.contains(100)) << "the bar never reached the end of the one file";
}

TEST_F(ArchiveMenuTest, PassesListShowsEachPassWithItsCounts) {
  AddDemoLog();
  ASSERT_TRUE(menu->UseArchive(archivePath));
  menu->OpenPasses();
  ASSERT_TRUE(ReadEnds());
  auto* list = window.findChild<QWidget*>(QStringLiteral("PassesWindow"));
  QTableWidget* table = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* passes = qobject_cast<PassesWindow*>(top)) {
      table = passes->findChild<QTableWidget*>(QStringLiteral("passTable"));
    }
  }
  ASSERT_EQ(list, nullptr);  // a window of its own, not a child of the main window
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("12 min 27 s"));
  EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("XQ1ABC"));
  EXPECT_EQ(table->item(0, 3)->text(), QStringLiteral("242"));
  EXPECT_EQ(table->item(0, 4)->text(), QStringLiteral("8"));
  menu->CloseAll();
}

TEST_F(ArchiveMenuTest, ArchiveThatCannotBeReadIsReportedAndTheTableStays) {
  window.LoadKissLog(kDemoLog);
  ASSERT_EQ(window.tableModel().RowCount(), 242);
  ASSERT_TRUE(menu->UseArchive(folder.filePath(QStringLiteral("missing.sqlite"))));
  ArchivedPass pass;
  pass.start = QStringLiteral("2026-06-12T16:41:07Z");
  pass.startTime = *ParseUtcText(pass.start);
  pass.endTime = pass.startTime.addSecs(600);
  menu->OpenPass(pass);
  ASSERT_TRUE(ReadEnds());
  EXPECT_EQ(window.tableModel().RowCount(), 242);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(QStringLiteral("missing.sqlite"))) << messages[0].toStdString();
  EXPECT_FALSE(menu->UseArchive(QStringLiteral("postgresql://[")));
}

// Passes on a machine without an archive yet says how to make one, and makes none.
TEST_F(ArchiveMenuTest, PassesWithoutAnArchiveYetSayWhatToDo) {
  ASSERT_TRUE(menu->UseArchive(archivePath));
  menu->OpenPasses();
  ASSERT_TRUE(ReadEnds());
  ASSERT_EQ(messages.size(), 1);
  for (const char* part : {"no archive", "Add Logs...", "drop", "Add received frames"}) {
    EXPECT_TRUE(messages[0].contains(QString::fromLatin1(part))) << messages[0].toStdString();
  }
  EXPECT_FALSE(messages[0].contains(QStringLiteral("no such file")));
  EXPECT_FALSE(QFile::exists(archivePath));
}

// While another program holds the archive locked, Passes reads in the background: the window
// goes on with its events, a busy dialog offers Cancel, and a cancelled read shows nothing,
// not even once the lock is gone.
TEST_F(ArchiveMenuTest, ASlowReadLeavesTheWindowRunningAndCanBeCancelled) {
  AddDemoLog();
  ASSERT_TRUE(menu->UseArchive(archivePath));
  {
    QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "lockHolder");
    holder.setDatabaseName(archivePath);
    ASSERT_TRUE(holder.open());
    QSqlQuery lock(holder);
    // In WAL mode only an exclusive locking mode keeps readers out, as a program that took
    // the archive for itself would.
    ASSERT_TRUE(lock.exec("PRAGMA locking_mode=EXCLUSIVE"));
    ASSERT_TRUE(lock.exec("BEGIN EXCLUSIVE"));
    ASSERT_TRUE(lock.exec("CREATE TABLE held (x INTEGER)"));

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    menu->OpenPasses();
    QProgressDialog* busy = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          busy = window.findChild<QProgressDialog*>(QStringLiteral("archiveBusy"));
          return busy && busy->isVisible();
        },
        5000));
    EXPECT_GE(ticks, 20) << "the window's events waited for the archive";
    EXPECT_TRUE(menu->IsReading());
    QPushButton* cancel = busy->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(menu->IsReading());
    EXPECT_FALSE(window.findChild<QProgressDialog*>(QStringLiteral("archiveBusy")) &&
                 window.findChild<QProgressDialog*>(QStringLiteral("archiveBusy"))->isVisible());
    lock.exec("ROLLBACK");
    lock.finish();
    holder.close();
  }
  QSqlDatabase::removeDatabase("lockHolder");
  QTest::qWait(1500);  // the dropped read ends meanwhile
  for (QWidget* top : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(qobject_cast<PassesWindow*>(top) && top->isVisible());
  }
  EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();

  menu->OpenPasses();
  ASSERT_TRUE(ReadEnds());
  bool shown = false;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    shown = shown || (qobject_cast<PassesWindow*>(top) && top->isVisible());
  }
  EXPECT_TRUE(shown);
  menu->CloseAll();
}

// A PostgreSQL password reaches the connection but never the settings file nor the Open
// Archive dialog; one an older version saved is moved out of the file.
TEST_F(ArchiveMenuTest, ThePasswordStaysOutOfTheSettingsFile) {
  const QString settingsPath = folder.filePath(QStringLiteral("settings.ini"));
  struct Case {
    const char* name;
    bool savedBefore;  // in the settings file as an older version left it
  };
  const Case cases[] = {{"chosen now", false}, {"saved by an older version", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString text = QStringLiteral("postgresql://quilmar:s3cret%1@db.example:5433/archive")
                             .arg(c.savedBefore ? "Old" : "");
    if (c.savedBefore) {
      QSettings(settingsPath, QSettings::IniFormat)
          .setValue(QLatin1String(kArchiveLocationKey), text);
    } else {
      ASSERT_TRUE(menu->UseArchive(text));
    }
    EXPECT_EQ(WithoutArchivePassword(menu->ArchiveText()),
              QStringLiteral("postgresql://quilmar@db.example:5433/archive"));
    const std::optional<ArchiveLocation> location = menu->Location();
    ASSERT_TRUE(location.has_value());
    EXPECT_EQ(location->password, c.savedBefore ? "s3cretOld" : "s3cret");
    QFile file(settingsPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_FALSE(saved.contains("s3cret")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("quilmar@db.example")) << saved.toStdString();
  }
}

TEST(ArchivePassword, IsCutFromTheTextAndTheRestKeptAsTyped) {
  struct Case {
    const char* text;
    const char* without;
  };
  const Case cases[] = {
      {"postgresql://u:p%40ss@host:5432/db", "postgresql://u@host:5432/db"},
      {"postgres://u:pw@host/db?sslmode=require&password=x&connect_timeout=3",
       "postgres://u@host/db?sslmode=require&connect_timeout=3"},
      {"postgresql://host/db?password=x", "postgresql://host/db"},
      {"postgresql://u@host/db", "postgresql://u@host/db"},
      {"postgresql://host:5432/db", "postgresql://host:5432/db"},
      {"/home/op/archive:1@x.sqlite", "/home/op/archive:1@x.sqlite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WithoutArchivePassword(QString::fromLatin1(c.text)), QString::fromLatin1(c.without));
  }
}

}  // namespace
}  // namespace quilmar
