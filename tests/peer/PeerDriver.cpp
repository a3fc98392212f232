// A headless installation for the end-to-end tests and benches: the state container built as the
// application builds it (the preference store in $HOME with this installation's identity, the settings,
// the server started from the settings, the platform's screen grab and the capture job for peers), with
// the pairing decision given on the command line, driven by commands on standard input, one a line.
// Everything it reports goes to standard output as one line each, words separated by blanks, values
// as key=value; the application's own log goes to standard error.
//
//   calvane_peer_driver [--alias NAME] [--port N] [--decision accept|decline|none] [--seed-gallery N]
//                       [--capture-wait-ms N]
// ("--alias", not "--name": Qt's X11 platform takes "-name" and "--name" for itself.)
// --seed-gallery N writes N gallery items (of pictures that are not on disk) into the store before the
// installation starts, as a large gallery for the benches. --capture-wait-ms N: how long an accepted
// capture may stay without its picture before the user is told (shortened for the tests).
//
// Commands (an <endpoint> is ip:port; a <peer> is a fingerprint or an address of a favourite):
//   pair <endpoint>                     ask <info>, then pair without the confirmation sheet
//   capture <endpoint> [window] [monitor N]
//   send <endpoint> <path>              pre-upload and upload of one file (the capture job's transfer)
//   hold <endpoint>                     pre-upload of one offered file, nothing uploaded: the peer stays busy
//   release <endpoint> <sessionId>      the sender's cancel of a held session
//   favourites | gallery                list them
//   allow-capture <peer> on|off         the favourite's capture permission
//   forget <peer>                       remove the favourite
//   decision accept|decline|none        the answer to the next pairing requests
//   set save-remote-captures|include-cursor|preview-captures on|off
//   set port N                          the stored port, applied as every screen's change is
//   capture-job run|drop                drop: accept capture requests, then never send a picture
//   stop-server                         the server stops; the rest goes on
//   rss | reset-peak-rss                resident memory (current and peak, KiB); the peak starts anew
//   quit
// Lines it prints: "ready ...", "result <command> ...", "error <command> <text>", "log <network line>",
// "notice error|info <text>", "event <what> ...".

#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <optional>

#include "capture/CaptureBackend.h"
#include "capture/CaptureJob.h"
#include "common/AppPaths.h"
#include "common/Log.h"
#include "common/MemoryTuning.h"
#include "common/SnackBar.h"
#include "common/Utils.h"
#include "discovery/SettingsFollower.h"
#include "gallery/GalleryService.h"
#include "model/Device.h"
#include "model/FileType.h"
#include "model/WireRecords.h"
#include "platform/CaptureBackendFactory.h"
#include "protocol/ApiRoute.h"
#include "protocol/AwaitedCaptures.h"
#include "protocol/CaptureResponder.h"
#include "protocol/PairingDecision.h"
#include "protocol/SendRequests.h"
#include "protocol/SendService.h"
#include "protocol/ServerNotifier.h"
#include "security/FavoritesNotifier.h"
#include "security/HttpClients.h"
#include "security/PeerHttpClient.h"
#include "security/SecurityContext.h"
#include "security/TlsFingerprintCache.h"
#include "settings/DeviceRawInfo.h"
#include "settings/PersistenceService.h"
#include "settings/SettingsNotifier.h"
#include "state/Container.h"
#include "ui/capture/ServerEventPresenter.h"
#include "ui/devices/PeerRequestPresenter.h"

namespace calvane {
namespace {

using namespace Qt::Literals::StringLiterals;

// Texts from peers can hold anything; one record stays one line.
QString oneLine(const QString& text) { return escapeControlCharacters(text).replace(u' ', u"\\x20"_s); }

void say(const QString& line) {
  std::fputs(line.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

QString onOff(bool value) { return value ? u"on"_s : u"off"_s; }

class PrintingSnackBarHost : public SnackBarHost {
 public:
  void show(const SnackBarOptions& options) override {
    const bool error = options.backgroundColor == SnackBarColor::error;
    say((error ? u"notice error "_s : u"notice info "_s) + escapeControlCharacters(options.message));
  }
};

// The pairing page of a headless installation: answers as told, and says that it was asked.
class DriverPairingDecision : public ScriptedPairingDecision {
 public:
  using ScriptedPairingDecision::ScriptedPairingDecision;
  QCoro::Task<std::optional<bool>> ask(PairingQuestion question) override {
    say(u"event pairing-question alias="_s + oneLine(question.request.info.alias) + u" ip="_s + question.callerIp +
        u" answer="_s + (answer ? onOff(*answer) : u"none"_s));
    co_return co_await ScriptedPairingDecision::ask(std::move(question));
  }
};

// The capture job, and a line that a peer's capture request reached it.
class DriverCaptureJob : public CaptureJob {
 public:
  using CaptureJob::CaptureJob;
  QCoro::Task<> respond(CaptureDto request, FavoriteDevice favorite, QString callerAddress) override {
    say(u"event capture-job id="_s + oneLine(request.captureId) + u" from="_s + callerAddress +
        (drop ? u" dropped"_s : QString()));
    if (drop) return nothing();
    return CaptureJob::respond(std::move(request), std::move(favorite), std::move(callerAddress));
  }
  bool drop = false;

 private:
  static QCoro::Task<> nothing() { co_return; }
};

struct Options {
  QString name = u"Driver"_s;
  int port = 41283;
  std::optional<bool> decision = true;
  int seedGallery = 0;
  int captureWaitMs = 0;
};

std::optional<bool> parseDecision(const QString& word) {
  if (word == u"accept"_s) return true;
  if (word == u"decline"_s) return false;
  return std::nullopt;
}

std::optional<std::pair<QString, int>> parseEndpoint(const QString& text) {
  const auto colon = text.lastIndexOf(u':');
  if (colon <= 0) return std::nullopt;
  bool ok = false;
  const int port = text.mid(colon + 1).toInt(&ok);
  if (!ok || port < 1 || port > 65535) return std::nullopt;
  return std::pair{text.left(colon), port};
}

qint64 statusKib(const char* key) {
  QFile status(u"/proc/self/status"_s);
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(key)) return line.mid(qstrlen(key)).trimmed().split(' ').first().toLongLong();
  }
  return -1;
}

class Driver : public QObject {
 public:
  explicit Driver(Options options) : m_options(std::move(options)) {}

  QCoro::Task<> start() {
    try {
      auto persistence = co_await initPersistence(PersistenceOptions{.securityContextGenerator = [] { return generateSecurityContext(); }});
      if (m_options.seedGallery > 0) co_await seedGallery(*persistence, m_options.seedGallery);
      const DeviceRawInfo raw = co_await getDeviceRawInfo();
      Driver* self = this;
      std::vector<state::Override> overrides{
          persistenceProvider.overrideWithShared(persistence),
          deviceRawInfoProvider.overrideWithValue(raw),
          captureBackendProvider.overrideWithShared(createPlatformCaptureBackend()),
          captureResponderProvider.overrideWith(
              [self](state::Container& c) -> std::shared_ptr<CaptureResponder> {
                self->m_captureJob = std::make_shared<DriverCaptureJob>(c);
                return self->m_captureJob;
              }),
          serverEventPresenterProvider.overrideWith([](state::Container& c) {
            ServerEventSeams seams;
            seams.navigatorMounted = [] { return true; };
            seams.showMainWindow = [] { say(u"event show-window"_s); };
            seams.mainWindowInFront = [] { return true; };
            seams.popToFirstRoute = [] { say(u"event pop-to-first"_s); };
            seams.openImageViewer = [](QList<GalleryItem> items, int index, QString heroTag) {
              say(u"event viewer items=%1 index=%2 hero=%3"_s.arg(items.size()).arg(index).arg(heroTag));
            };
            return std::make_shared<ServerEventPresenter>(c, std::move(seams));
          }),
          // Notices go to the printing snack-bar host; no confirmation sheet is shown.
          peerRequestPresenterProvider.overrideWith([](state::Container& c) {
            PeerRequestSeams seams;
            seams.contextMounted = [] { return true; };
            return std::make_shared<PeerRequestPresenter>(c, std::move(seams));
          }),
          pairingDecisionProvider.overrideWith([self](state::Container& c) {
            self->m_decision = std::make_shared<DriverPairingDecision>(c, self->m_options.decision);
            return self->m_decision;
          }),
      };
      m_container = std::make_unique<state::Container>(std::move(overrides));
      setSnackBarHost(&m_snackBars);

      auto& settings = m_container->read(settingsProvider);
      co_await settings.setDeviceName(m_options.name);
      co_await settings.setPort(m_options.port);
      // New items go first and a change either adds or drops items: what came is the front of the list.
      // (Telling it by the ids would cost the time of every upload into a large gallery.)
      m_container->read(galleryProvider).listen([](const GalleryList& before, const GalleryList& after) {
        for (qsizetype i = 0; i < after.size() - before.size(); ++i) {
          const GalleryItem& item = after[i];
          say(u"event gallery-added file="_s + oneLine(item.fileName) + u" fingerprint="_s +
              item.fingerprint.value_or(u"-"_s));
        }
      });
      m_container->read(serverEventPresenterProvider);
      const auto started = co_await m_container->read(serverProvider).startServerFromSettings();
      if (!started) throw std::runtime_error("the server did not start");
      m_container->read(pairingDecisionProvider);
      m_container->read(captureResponderProvider);
      if (m_options.captureWaitMs > 0)
        m_container->read(awaitedCapturesProvider)
            .setLimit(std::chrono::milliseconds(m_options.captureWaitMs));
      // Stored network settings take effect as in the application.
      auto& follower = m_container->read(settingsFollowerProvider);
      QObject::connect(&follower, &SettingsFollower::failed, &follower,
                       [](const QString& message) { say(u"notice error "_s + oneLine(message)); });
      follower.start();
      say(u"ready port=%1 fingerprint=%2 gallery=%3 monitors=%4"_s.arg(started->port)
              .arg(persistence->getSecurityContext().certificateHash, persistence->galleryDirectory())
              .arg(m_container->read(captureBackendProvider).monitorCount()));
    } catch (...) {
      say(u"error start "_s + oneLine(exceptionText(std::current_exception())));
      QCoreApplication::exit(2);
      co_return;
    }
    m_ready = true;
    pump();
  }

  void readInput() {
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      m_inputNotifier.reset();
      m_pending.push_back(u"quit"_s);
    } else {
      m_input.append(buffer, static_cast<qsizetype>(n));
      for (qsizetype end; (end = m_input.indexOf('\n')) >= 0;) {
        const QString line = QString::fromUtf8(m_input.left(end)).trimmed();
        m_input.remove(0, end + 1);
        if (!line.isEmpty()) m_pending.push_back(line);
      }
    }
    pump();
  }

  void watchInput() {
    m_inputNotifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    connect(m_inputNotifier.get(), &QSocketNotifier::activated, this, [this] { readInput(); });
  }

  void shutDown() {
    setSnackBarHost(nullptr);
    m_container.reset();
  }

 private:
  // Commands run one after another, so their results come out in the order they were given.
  void pump() {
    if (!m_ready || m_busy || m_pending.empty()) return;
    m_busy = true;
    const QString line = m_pending.front();
    m_pending.pop_front();
    runLine(line);
  }

  QCoro::Task<> runLine(QString line) {
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    const QString command = words.value(0);
    try {
      co_await execute(words);
    } catch (...) {
      say(u"error "_s + command + u" "_s + oneLine(exceptionText(std::current_exception())));
    }
    m_busy = false;
    QTimer::singleShot(0, this, [this] { pump(); });
  }

  QCoro::Task<> execute(QStringList words) {
    const QString command = words.value(0);
    if (command == u"quit"_s) {
      co_await m_container->read(serverProvider).stopServer();
      say(u"result quit"_s);
      QCoreApplication::quit();
    } else if (command == u"pair"_s) {
      const Device device = co_await probe(endpointOf(words.value(1)));
      auto& favorites = m_container->read(favoritesProvider);
      const auto before = favorites.findByFingerprint(device.fingerprint);
      co_await m_container->read(peerRequestPresenterProvider).pair(device, false);
      const auto after = favorites.findByFingerprint(device.fingerprint);
      const bool paired = after && after->pairId && (!before || before->id != after->id);
      say(u"result pair "_s + (paired ? u"paired"_s : u"unpaired"_s) + u" fingerprint="_s + device.fingerprint);
    } else if (command == u"capture"_s) {
      const auto picked = co_await target(words.value(1));
      const Device& device = picked.first;
      const std::optional<FavoriteDevice>& favorite = picked.second;
      int mode = 0;
      std::optional<int> monitor;
      for (qsizetype i = 2; i < words.size(); ++i) {
        if (words[i] == u"window"_s) mode = 1;
        if (words[i] == u"monitor"_s && i + 1 < words.size()) monitor = words[++i].toInt();
      }
      co_await m_container->read(peerRequestPresenterProvider).requestCapture(device, mode, favorite, monitor);
      say(u"result capture sent"_s);
    } else if (command == u"send"_s) {
      co_await sendFile(words.value(1), words.value(2));
    } else if (command == u"hold"_s) {
      co_await hold(words.value(1));
    } else if (command == u"release"_s) {
      co_await release(words.value(1), words.value(2));
    } else if (command == u"favourites"_s) {
      const auto list = m_container->read(favoritesProvider).state();
      for (const FavoriteDevice& f : list) {
        say(u"favourite fingerprint=%1 ip=%2 port=%3 alias=%4 paired=%5 allowCapture=%6"_s.arg(f.fingerprint, f.ip)
                .arg(f.port)
                .arg(oneLine(f.alias), f.pairId ? u"yes"_s : u"no"_s, onOff(f.allowCapture)));
      }
      say(u"result favourites count=%1"_s.arg(list.size()));
    } else if (command == u"gallery"_s) {
      const auto items = m_container->read(galleryProvider).state();
      for (const GalleryItem& item : items) {
        say(u"gallery-item file="_s + oneLine(item.fileName) + u" fingerprint="_s + item.fingerprint.value_or(u"-"_s) +
            u" deleted="_s + (item.whenDeleted ? u"yes"_s : u"no"_s));
      }
      say(u"result gallery count=%1 dir=%2"_s.arg(items.size())
              .arg(m_container->read(persistenceProvider).galleryDirectory()));
    } else if (command == u"allow-capture"_s) {
      FavoriteDevice favorite = favoriteNamed(words.value(1));
      AddOrReplaceFavoriteAction update{favorite.withAllowCapture(words.value(2) == u"on"_s)};
      co_await m_container->read(favoritesProvider).dispatch(std::move(update));
      say(u"result allow-capture "_s + onOff(words.value(2) == u"on"_s));
    } else if (command == u"forget"_s) {
      RemoveFavoriteAction remove{favoriteNamed(words.value(1)).fingerprint};
      co_await m_container->read(favoritesProvider).dispatch(std::move(remove));
      say(u"result forget"_s);
    } else if (command == u"decision"_s) {
      m_container->read(pairingDecisionProvider);
      m_decision->answer = parseDecision(words.value(1));
      say(u"result decision "_s + words.value(1));
    } else if (command == u"set"_s && words.value(1) == u"port"_s) {
      co_await m_container->read(settingsProvider).setPort(words.value(2).toInt());
      co_await m_container->read(settingsFollowerProvider).settled();
      const auto& server = m_container->read(serverProvider).state();
      say(u"result set port listening=%1"_s.arg(server ? server->port : 0));
    } else if (command == u"set"_s) {
      co_await setSetting(words.value(1), words.value(2) == u"on"_s);
    } else if (command == u"capture-job"_s) {
      m_captureJob->drop = words.value(1) == u"drop"_s;
      say(u"result capture-job "_s + (m_captureJob->drop ? u"drop"_s : u"run"_s));
    } else if (command == u"stop-server"_s) {
      co_await m_container->read(serverProvider).stopServer();
      say(u"result stop-server"_s);
    } else if (command == u"rss"_s) {
      say(u"result rss kib=%1 peak-kib=%2"_s.arg(statusKib("VmRSS:")).arg(statusKib("VmHWM:")));
    } else if (command == u"reset-peak-rss"_s) {
      // "5" resets the peak resident size of the process (proc(5), clear_refs).
      QFile refs(u"/proc/self/clear_refs"_s);
      const bool ok = refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
      refs.close();
      say(u"result reset-peak-rss "_s + (ok ? u"ok"_s : u"unsupported"_s));
    } else {
      say(u"error "_s + command + u" unknown command"_s);
    }
  }

  QCoro::Task<> setSetting(QString key, bool value) {
    auto& settings = m_container->read(settingsProvider);
    if (key == u"save-remote-captures"_s) {
      co_await settings.setSaveRemoteCaptures(value);
    } else if (key == u"include-cursor"_s) {
      co_await settings.setIncludeCursor(value);
    } else if (key == u"preview-captures"_s) {
      co_await settings.setPreviewCaptures(value);
    } else {
      throw std::runtime_error("unknown setting " + key.toStdString());
    }
    say(u"result set "_s + key + u" "_s + onOff(value));
  }

  static QCoro::Task<> seedGallery(PersistenceService& persistence, int count) {
    QList<GalleryItem> items;
    items.reserve(count);
    const QDateTime newest = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
      items << GalleryItem::create(u"Screenshot_seed_%1.png"_s.arg(i), newest.addSecs(-i),
                                   u"0123456789abcdef0123456789abcdef01234567"_s, u"Seed"_s);
    }
    co_await writeGalleryItems(persistence, items);
  }

  static std::pair<QString, int> endpointOf(const QString& text) {
    const auto endpoint = parseEndpoint(text);
    if (!endpoint) throw std::runtime_error("not an ip:port: " + text.toStdString());
    return *endpoint;
  }

  FavoriteDevice favoriteNamed(const QString& name) const {
    for (const FavoriteDevice& f : m_container->read(favoritesProvider).state()) {
      if (f.fingerprint.compare(name, Qt::CaseInsensitive) == 0 || f.ip == name) return f;
    }
    throw std::runtime_error("no favourite " + name.toStdString());
  }

  std::optional<FavoriteDevice> favoriteAt(const QString& ip, int port) const {
    for (const FavoriteDevice& f : m_container->read(favoritesProvider).state()) {
      if (f.ip == ip && f.port == port) return f;
    }
    return std::nullopt;
  }

  // The peer as discovery meets it: its own description from the info route, over a certificate whose
  // fingerprint is the one the description claims.
  QCoro::Task<Device> probe(std::pair<QString, int> endpoint) {
    const QString ip = endpoint.first;
    const int port = endpoint.second;
    auto& clients = m_container->read(httpClientsProvider);
    const QString own = m_container->read(persistenceProvider).getSecurityContext().certificateHash;
    QUrl url(routeUrl(ApiRoute::info, ip, port));
    url.setQuery(u"deviceId="_s + own);
    const PeerResponse response = co_await clients.discoveryClient().get(url);
    const RegisterDto dto = RegisterDto::fromJson(response.jsonObject());
    const auto seen = clients.fingerprintCache().observedFingerprint(ip, port);
    if (!seen || seen->compare(dto.fingerprint, Qt::CaseInsensitive) != 0)
      throw std::runtime_error("the peer's certificate does not match the fingerprint it claims");
    co_return Device::fromRegisterDto(dto, ip, port);
  }

  // The favourite at the endpoint as the capture page offers it, or the peer just probed.
  QCoro::Task<std::pair<Device, std::optional<FavoriteDevice>>> target(QString text) {
    const auto endpoint = endpointOf(text);
    if (const auto favorite = favoriteAt(endpoint.first, endpoint.second))
      co_return std::pair{Device::fromFavorite(*favorite, endpoint.first), favorite};
    const Device device = co_await probe(endpoint);
    co_return std::pair{device, m_container->read(favoritesProvider).findByFingerprint(device.fingerprint)};
  }

  QCoro::Task<std::pair<Device, QString>> pairedTarget(QString text) {
    const auto picked = co_await target(text);
    if (!picked.second || !picked.second->pairId) throw std::runtime_error("not paired with " + text.toStdString());
    co_return std::pair{picked.first, *picked.second->pairId};
  }

  QCoro::Task<> sendFile(QString endpointText, QString path) {
    const auto paired = co_await pairedTarget(endpointText);
    const Device& device = paired.first;
    const QString& pairId = paired.second;
    const QFileInfo info(path);
    if (!info.isFile()) throw std::runtime_error("no file " + path.toStdString());
    CrossFile file;
    file.name = info.fileName();
    file.fileType = fileTypeFromName(file.name);
    file.size = info.size();
    file.path = info.absoluteFilePath();
    QList<CrossFile> files{file};
    QElapsedTimer clock;
    clock.start();
    const SessionStatus status =
        co_await m_container->read(sendServiceProvider).sendFiles(files, pairId, compactUuid(), device);
    say(u"result send status=%1 bytes=%2 ms=%3 us=%4"_s.arg(toString(status))
            .arg(file.size)
            .arg(clock.elapsed())
            .arg(clock.nsecsElapsed() / 1000));
  }

  QCoro::Task<> hold(QString endpointText) {
    const auto paired = co_await pairedTarget(endpointText);
    const Device& device = paired.first;
    const QString& pairId = paired.second;
    FileDto offered;
    offered.id = compactUuid();
    offered.fileName = u"held.png"_s;
    offered.size = 1;
    offered.fileType = FileType::image;
    PrepareUploadRequestDto offer;
    offer.pairId = pairId;
    offer.files.insert(offered.id, offered);
    auto& clients = m_container->read(httpClientsProvider);
    clients.fingerprintCache().expectFingerprint(device.fingerprint, device.ip, device.port);
    const QUrl url(routeUrl(ApiRoute::preUpload, device));
    const QJsonObject body = offer.toJson();
    std::exception_ptr failure;
    try {
      const PeerResponse response = co_await clients.longClient().postJson(url, body);
      say(u"result hold session="_s + PrepareUploadResponseDto::fromJson(response.jsonObject()).sessionId);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) say(u"result hold failed "_s + oneLine(describeRequestError(failure)));
  }

  QCoro::Task<> release(QString endpointText, QString sessionId) {
    const auto picked = co_await target(endpointText);
    const Device& device = picked.first;
    auto& clients = m_container->read(httpClientsProvider);
    clients.fingerprintCache().expectFingerprint(device.fingerprint, device.ip, device.port);
    QUrl url(u"https://%1:%2"_s.arg(device.ip).arg(device.port) + QString::fromLatin1(kCancelRoutePath));
    url.setQuery(u"sessionId="_s + sessionId);
    const QJsonObject body;
    std::exception_ptr failure;
    try {
      const PeerResponse response = co_await clients.longClient().postJson(url, body);
      say(u"result release status=%1"_s.arg(response.status));
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) say(u"result release failed "_s + oneLine(describeRequestError(failure)));
  }

  Options m_options;
  std::unique_ptr<state::Container> m_container;
  std::shared_ptr<DriverPairingDecision> m_decision;
  std::shared_ptr<DriverCaptureJob> m_captureJob;
  PrintingSnackBarHost m_snackBars;
  std::unique_ptr<QSocketNotifier> m_inputNotifier;
  QByteArray m_input;
  std::deque<QString> m_pending;
  bool m_ready = false;
  bool m_busy = false;
};

Options parseOptions(const QStringList& arguments) {
  Options options;
  for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
    const QString& key = arguments[i];
    const QString& value = arguments[i + 1];
    if (key == u"--alias"_s) options.name = value;
    if (key == u"--port"_s) options.port = value.toInt();
    if (key == u"--decision"_s) options.decision = parseDecision(value);
    if (key == u"--seed-gallery"_s) options.seedGallery = value.toInt();
    if (key == u"--capture-wait-ms"_s) options.captureWaitMs = value.toInt();
  }
  return options;
}

// Application records go to standard error, so standard output holds only the driver's own lines; the
// network log lines are repeated there for the tests to wait on.
void routeLog() {
  logging::setSink([](const LogRecord& record) {
    for (const QString& text : formatLogRecord(record)) {
      std::fputs(text.toUtf8().constData(), stderr);
      std::fputc('\n', stderr);
    }
    std::fflush(stderr);
    if (record.loggerName == u"Network"_s) say(u"log "_s + record.message);
  });
  logging::installQtMessageHandler();
}

}  // namespace
}  // namespace calvane

int main(int argc, char** argv) {
  calvane::tuneAllocator();
  QGuiApplication app(argc, argv);
  calvane::setApplicationIdentity();
  calvane::routeLog();
  calvane::Driver driver(calvane::parseOptions(QCoreApplication::arguments()));
  driver.watchInput();
  QTimer::singleShot(0, &driver, [&driver] { driver.start(); });
  const int status = QCoreApplication::exec();
  driver.shutDown();
  return status;
}
