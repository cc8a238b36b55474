/*
 * Finds the ICC profile each screen shows its pixels in, converts pictures into it with Little
 * CMS, and tells watchers when it changes. A lookup goes from widget to screen to index to a
 * cached profile; on a miss, resolve tries the file named by the user default, then the root
 * window's property, and falls back to sRGB. Qt's screen signals and X property events lead to
 * refresh, which resolves every screen again and posts a notification for those whose bytes
 * differ. A watch answers that, or its widget's move to another screen, by comparing profiles. The
 * transform cache has a mutex; the profile maps have none and rely on one thread.
 */
#include "Platform/AppKit/Qt/ScreenColorSpace.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>

#include <lcms2.h>

#if VX_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"

namespace ns {

namespace {

// Larger than any display profile; a property or file beyond it is not read whole.
constexpr size_t kMaxProfileBytes = size_t(64) << 20;

// Little CMS is asked twice: with a null buffer it only reports the size, then it fills a buffer
// of that size. The bytes are built once per process, and are empty if the profile could not be
// written out.
const std::vector<uint8_t>& sRGBBytes() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> out;
        cmsHPROFILE p = cmsCreate_sRGBProfile();
        cmsUInt32Number n = 0;
        if (p && cmsSaveProfileToMem(p, nullptr, &n) && n > 0) {
            out.resize(n);
            if (!cmsSaveProfileToMem(p, out.data(), &n)) out.clear();
        }
        if (p) cmsCloseProfile(p);
        return out;
    }();
    return bytes;
}

// The length reported by the first call counts the terminating zero, so the filled text ends in
// one, which the loop at the end strips. Bytes that do not open as a profile give an empty text.
std::string descriptionOf(const std::vector<uint8_t>& icc) {
    cmsHPROFILE p = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
    if (!p) return {};
    std::string text(cmsGetProfileInfoASCII(p, cmsInfoDescription, "en", "US", nullptr, 0), '\0');
    if (!text.empty()) cmsGetProfileInfoASCII(p, cmsInfoDescription, "en", "US", text.data(), cmsUInt32Number(text.size()));
    cmsCloseProfile(p);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// What a property or a file yielded.
struct Read {
    // Tells a source that does not exist from one that exists but cannot be used; resolve words
    // its log line by this for the X property.
    bool present = false;
    std::vector<uint8_t> bytes;
    std::string problem;  // set when present but not read whole
};

// Opens at the end, so that the position is the size and an oversized file is refused before
// memory is set aside for it. A file that does not open sets a problem too, and resolve goes by
// the problem alone for files.
Read readFile(const std::string& path) {
    Read r;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        r.problem = "cannot be opened";
        return r;
    }
    r.present = true;
    const std::streamoff size = in.tellg();
    if (size < 0 || size_t(size) > kMaxProfileBytes) {
        r.problem = "is larger than any display profile";
        return r;
    }
    r.bytes.resize(size_t(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(r.bytes.data()), size)) r.problem = "cannot be read";
    return r;
}

// One transform between two profiles in one pixel format, kept while it is among the last used.
struct CachedTransform {
    std::vector<uint8_t> from, to;
    cmsUInt32Number format;
    cmsHTRANSFORM transform;
};

// The returned handle stays the cache's: callers use it and never delete it. Null means that a
// profile did not open or the two could not be linked; that outcome is not cached, so the next
// call tries again.
cmsHTRANSFORM cachedTransform(const std::vector<uint8_t>& from, const std::vector<uint8_t>& to, cmsUInt32Number format) {
    static std::mutex mutex;
    // Kept to the end of the process, never destroyed: a picture may still be converted with one of
    // them on another thread while the process ends. Destroying the queue at exit dropped the
    // transforms it held without deleting them.
    static std::deque<CachedTransform>& cache = *new std::deque<CachedTransform>;
    std::lock_guard guard(mutex);
    // The format is compared first because it is cheap; the profiles are compared by their bytes,
    // so equal profiles held in different vectors share one transform.
    for (const CachedTransform& c : cache)
        if (c.format == format && c.from == from && c.to == to) return c.transform;
    cmsHPROFILE in = cmsOpenProfileFromMem(from.data(), cmsUInt32Number(from.size()));
    cmsHPROFILE out = cmsOpenProfileFromMem(to.data(), cmsUInt32Number(to.size()));
    // Input and output have the same pixel format, which lets convertedForDisplay write over its
    // own input. The flag carries the alpha channel across, which Little CMS does not do by
    // default.
    cmsHTRANSFORM t = in && out ? cmsCreateTransform(in, format, out, format, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA) : nullptr;
    // A finished transform no longer needs the profiles it was built from, so both are closed
    // whether or not it was built.
    if (in) cmsCloseProfile(in);
    if (out) cmsCloseProfile(out);
    if (!t) return nullptr;
    // Pictures drawn a moment ago still use the oldest; a handful of pairs are in use at once.
    if (cache.size() >= 8) {
        // A hit does not move its entry, so the front is the pair that was built first: with eight
        // held, building a ninth deletes that one.
        cmsDeleteTransform(cache.front().transform);
        cache.pop_front();
    }
    cache.push_back({from, to, format, t});
    return t;
}

}  // namespace

// Held by a shared_ptr so that the signal handlers can keep a weak pointer, and lock it for the
// length of one call.
struct ScreenColorSpace::Impl : std::enable_shared_from_this<Impl> {
    std::map<int, DisplayProfileRef> profiles;  // by screen index
    std::map<int, std::string> lastLogged;      // by screen index, so that each state is said once
    // Stands for every screen without a usable profile. Its bytes are empty, and being one object
    // it compares equal by pointer across screens.
    DisplayProfileRef sRGB = std::make_shared<DisplayProfile>();
    bool started = false;
    QObject context;  // owns the connections to Qt's signals
#if VX_HAVE_XCB
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    // Filled by atomFor and keyed by atom, so that drainEvents can tell at once whether a changed
    // property is one of ours.
    std::map<xcb_atom_t, int> atoms;  // property → screen index
    QSocketNotifier* notifier = nullptr;
#endif

    ~Impl() {
#if VX_HAVE_XCB
        // The notifier goes first, because disconnecting closes the file descriptor it watches.
        delete notifier;
        if (connection) xcb_disconnect(connection);
#endif
    }

    // Compares with the last line for this screen only. resolve clears that line once a profile is
    // found without trouble, so a failure that comes back later is logged again.
    void log(int index, const std::string& line) {
        if (lastLogged[index] == line) return;
        lastLogged[index] = line;
        std::fprintf(stderr, "%s\n", line.c_str());
    }

    void start() {
        if (started) return;
        // Set before the early returns below, so that a failed connection is not tried again at
        // each lookup.
        started = true;
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        if (!app) return;
        std::weak_ptr<Impl> weak = weak_from_this();
        auto again = [weak] {
            if (auto self = weak.lock()) self->refresh();
        };
        QObject::connect(app, &QGuiApplication::screenAdded, &context, again);
        QObject::connect(app, &QGuiApplication::screenRemoved, &context, again);
        QObject::connect(app, &QGuiApplication::primaryScreenChanged, &context, again);
#if VX_HAVE_XCB
        // On other platforms only the Qt signals are followed. The connection stays null, which
        // makes resolve skip the X property.
        if (QGuiApplication::platformName() != "xcb") return;
        int screenNumber = 0;
        connection = xcb_connect(nullptr, &screenNumber);
        // A failed xcb_connect still returns an object that has to be released, so the error is
        // asked for separately and the object is disconnected.
        if (!connection || xcb_connection_has_error(connection)) {
            if (connection) xcb_disconnect(connection);
            connection = nullptr;
            return;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        // The display name decides the screen number: with ":0.1" it is 1, and the loop steps once
        // to the second root window.
        for (int i = 0; it.rem && i < screenNumber; ++i) xcb_screen_next(&it);
        if (!it.rem) return;
        root = it.data->root;
        // The event mask is this connection's own: the toolkit's selection on the root stays.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        // Requests are buffered by xcb; without the flush the event selection could wait there,
        // and changes until then would go unheard.
        xcb_flush(connection);
        notifier = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
        QObject::connect(notifier, &QSocketNotifier::activated, &context, [weak] {
            if (auto self = weak.lock()) self->drainEvents();
        });
#endif
    }

#if VX_HAVE_XCB
    // The scan costs little with one entry per screen, and spares a round trip to the server once
    // the atom is known.
    xcb_atom_t atomFor(int index) {
        for (const auto& [atom, i] : atoms)
            if (i == index) return atom;
        const std::string name = index == 0 ? "_ICC_PROFILE" : "_ICC_PROFILE_" + std::to_string(index);
        // Interned even when absent, so that its first setting is heard as a change.
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.c_str()), nullptr);
        // A failed request is not stored, so the next read of this screen's property asks again.
        if (!r) return XCB_ATOM_NONE;
        const xcb_atom_t atom = r->atom;
        free(r);
        atoms[atom] = index;
        return atom;
    }

    // Reads in pieces of up to 1 << 20 units of four bytes, which is 4,194,304 bytes. A property
    // of 5,000,000 bytes takes two rounds: the first leaves 805,696 bytes after it, the second
    // starts at offset 1,048,576 and ends with none left.
    Read readProperty(int index) {
        Read out;
        const xcb_atom_t atom = atomFor(index);
        if (atom == XCB_ATOM_NONE) return out;
        uint32_t offset = 0;  // in 32-bit units
        for (;;) {
            xcb_get_property_reply_t* r = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, root, atom, XCB_GET_PROPERTY_TYPE_ANY, offset, 1u << 20),
                nullptr);
            // No reply to the first request counts as no property; after at least one piece it is
            // a problem, so that half a profile is never taken for a whole one.
            if (!r) {
                if (out.present) out.problem = "could not be read whole";
                return out;
            }
            if (r->type == XCB_ATOM_NONE) {
                free(r);
                return out;
            }
            out.present = true;
            if (r->format != 8) {
                out.problem = "does not hold 8-bit data";
                free(r);
                return out;
            }
            const int length = xcb_get_property_value_length(r);
            const auto* value = static_cast<const uint8_t*>(xcb_get_property_value(r));
            const uint32_t after = r->bytes_after;
            if (length > 0) out.bytes.insert(out.bytes.end(), value, value + length);
            free(r);
            if (after == 0) return out;
            // The bytes still to come are counted in, so an oversized property is given up before
            // more of it is fetched. An empty piece would repeat the same offset for ever, and a
            // length not divisible by four cannot be expressed as the next offset.
            if (out.bytes.size() + after > kMaxProfileBytes || length <= 0 || length % 4 != 0) {
                out.problem = "is larger than any display profile";
                return out;
            }
            offset += uint32_t(length / 4);
        }
    }

    // Empties the queue before acting, so that several property changes in a row cost one refresh.
    void drainEvents() {
        if (!connection) return;
        bool heard = false;
        while (xcb_generic_event_t* e = xcb_poll_for_event(connection)) {
            // The top bit only marks events that another client sent, so it is masked off before
            // the type is compared.
            if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                if (p->window == root && atoms.count(p->atom)) heard = true;
            }
            free(e);
        }
        if (xcb_connection_has_error(connection)) {
            // The server went away: nothing more will be heard from it.
            delete notifier;
            notifier = nullptr;
            xcb_disconnect(connection);
            // With a null connection resolve no longer asks for properties: at the next refresh
            // the screens become sRGB unless the setting names a usable file.
            connection = nullptr;
        }
        if (heard) refresh();
    }
#endif

    // An index outside Qt's list gives just "screen 1", without a name in brackets; forIndex can
    // ask for index 0 while there are no screens.
    static std::string screenName(int index) {
        const QList<QScreen*> screens = QGuiApplication::screens();
        const QString name = index >= 0 && index < screens.size() ? screens[index]->name() : QString();
        return "screen " + std::to_string(index) + (name.isEmpty() ? "" : " (" + name.toStdString() + ")");
    }

    DisplayProfileRef usable(std::vector<uint8_t> bytes) {
        auto p = std::make_shared<DisplayProfile>();
        // The description has to be read before the next line moves the bytes away.
        p->description = descriptionOf(bytes);
        p->icc = std::move(bytes);
        return p;
    }

    DisplayProfileRef resolve(int index) {
        const std::string screen = screenName(index);
        const std::string path = UserDefaults::standardUserDefaults().stringForKey(kVXDisplayProfilePathKey);
        // Says why the named file was passed over. It is put in front of whichever line is logged
        // below, so that one message tells both the failure and what is used instead.
        std::string settingNote;
        if (!path.empty()) {
            Read file = readFile(path);
            std::string why = file.problem.empty() ? ScreenColorSpace::unusableReason(file.bytes) : file.problem;
            if (why.empty()) {
                lastLogged[index].clear();
                return usable(std::move(file.bytes));
            }
            settingNote = "the display profile file " + path + " named by " + kVXDisplayProfilePathKey + " " + why + "; ";
        }
#if VX_HAVE_XCB
        if (connection) {
            Read prop = readProperty(index);
            const std::string property = index == 0 ? "_ICC_PROFILE" : "_ICC_PROFILE_" + std::to_string(index);
            if (prop.present) {
                std::string why = prop.problem.empty() ? ScreenColorSpace::unusableReason(prop.bytes) : prop.problem;
                if (why.empty()) {
                    // A good property is worth a line only when the file was refused; otherwise
                    // the last line is forgotten.
                    if (!settingNote.empty()) log(index, settingNote + screen + " uses its " + property);
                    else lastLogged[index].clear();
                    return usable(std::move(prop.bytes));
                }
                log(index, settingNote + screen + ": the root window's " + property + " " + why +
                               "; colours are shown as sRGB");
                return sRGB;
            }
            log(index, settingNote + screen + " has no " + property + " on the root window; colours are shown as sRGB");
            return sRGB;
        }
#endif
        log(index, settingNote + screen + " carries no colour profile on the \"" +
                       QGuiApplication::platformName().toStdString() + "\" platform; colours are shown as sRGB");
        return sRGB;
    }

    // Only the bytes count, not the description; two sRGB profiles are the same because both are
    // empty.
    static bool same(const DisplayProfileRef& a, const DisplayProfileRef& b) { return a && b && a->icc == b->icc; }

    void refresh() {
        const QList<QScreen*> screens = QGuiApplication::screens();
        std::vector<QScreen*> changed;
        std::map<int, DisplayProfileRef> next;
        for (int i = 0; i < int(screens.size()); ++i) {
            DisplayProfileRef p = resolve(i);
            auto old = profiles.find(i);
            // Old and new are matched by index, not by screen object: with screens A and B at 0
            // and 1, removing A puts B at 0, where its profile is compared with A's. An index that
            // had no entry is stored without a notification.
            if (old != profiles.end() && same(old->second, p)) p = old->second;  // the same object while unchanged
            else if (old != profiles.end()) changed.push_back(screens[i]);
            next[i] = p;
        }
        // The map is replaced before anything is posted, so that an observer asking for the
        // profile from its handler gets the new one.
        profiles = std::move(next);
        for (QScreen* s : changed) NotificationCenter::defaultCenter().post(NSScreenColorSpaceDidChangeNotification, s);
    }

    DisplayProfileRef forIndex(int index) {
        // Listening starts before the first profile is cached, because a cached entry is only
        // replaced by refresh.
        start();
        // indexOf gives -1 for a screen Qt does not list; such a screen is treated as the first
        // one.
        if (index < 0) index = 0;
        auto it = profiles.find(index);
        if (it != profiles.end()) return it->second;
        DisplayProfileRef p = resolve(index);
        profiles[index] = p;
        return p;
    }
};

ScreenColorSpace::ScreenColorSpace() : impl_(std::make_shared<Impl>()) {}

ScreenColorSpace& ScreenColorSpace::shared() {
    static ScreenColorSpace* instance = new ScreenColorSpace();  // outlives every window
    return *instance;
}

DisplayProfileRef ScreenColorSpace::profileForScreen(QScreen* screen) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    return impl_->forIndex(screen ? int(screens.indexOf(screen)) : 0);
}

DisplayProfileRef ScreenColorSpace::profileForWidget(const QWidget* widget) {
    QScreen* screen = widget ? widget->screen() : nullptr;
    return profileForScreen(screen ? screen : QGuiApplication::primaryScreen());
}

void ScreenColorSpace::reload() {
    // Needed when this is the first call made: without the connection, refresh could not read the
    // X properties.
    impl_->start();
    impl_->refresh();
}

// The tests run from cheap to costly. Each answer lacks a subject, because resolve puts the name
// of the file or property in front of it.
std::string ScreenColorSpace::unusableReason(const std::vector<uint8_t>& icc) {
    if (icc.size() < 128) return "holds " + std::to_string(icc.size()) + " bytes, fewer than an ICC header";
    // The header starts with the profile's size, highest byte first: 00 00 0C 48 means 3144 bytes.
    // Fewer bytes than that are refused, while extra bytes at the end are let through.
    const uint32_t declared = uint32_t(icc[0]) << 24 | uint32_t(icc[1]) << 16 | uint32_t(icc[2]) << 8 | uint32_t(icc[3]);
    if (declared > icc.size())
        return "is truncated: " + std::to_string(icc.size()) + " of the " + std::to_string(declared) +
               " bytes its header names";
    cmsHPROFILE p = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
    if (!p) return "is no ICC profile Little CMS can read";
    const bool rgb = cmsGetColorSpace(p) == cmsSigRgbData;
    cmsCloseProfile(p);
    if (!rgb) return "is no RGB profile";
    // Building a transform into it reads the tags a conversion needs.
    if (!cachedTransform(sRGBBytes(), icc, TYPE_BGRA_8)) return "has no usable tags for a conversion into it";
    return {};
}

// An empty source or an sRGB display is stood in for by the built-in sRGB bytes, so one path
// serves all pairs. When no transform can be had, the picture comes back unconverted.
QImage ScreenColorSpace::convertedForDisplay(const QImage& image, const std::vector<uint8_t>& sourceIcc,
                                             const DisplayProfileRef& display) {
    const bool sRGBScreen = !display || display->isSRGB();
    if (image.isNull() || (sRGBScreen && sourceIcc.empty())) return image;
    const std::vector<uint8_t>& from = sourceIcc.empty() ? sRGBBytes() : sourceIcc;
    const std::vector<uint8_t>& to = sRGBScreen ? sRGBBytes() : display->icc;
    // Catches a picture tagged with the display's own profile, which needs no conversion.
    if (from == to) return image;
    // Premultiplied pictures are converted to straight alpha here, because colour curves applied
    // to values already scaled by alpha would shift translucent pixels.
    const bool alpha = image.hasAlphaChannel();
    // 0xAARRGGBB words: blue, green, red, alpha bytes on this little-endian machine.
    QImage out = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const cmsHTRANSFORM t = cachedTransform(from, to, TYPE_BGRA_8);
    if (!t || out.isNull()) return image;
    const int w = out.width(), h = out.height();
    // If the format already matched, out still shares its pixels with the caller's picture; bits()
    // detaches it, so that the conversion in place leaves the caller's pixels alone.
    uchar* bits = out.bits();
    cmsDoTransformLineStride(t, bits, bits, cmsUInt32Number(w), cmsUInt32Number(h), cmsUInt32Number(out.bytesPerLine()),
                             cmsUInt32Number(out.bytesPerLine()), 0, 0);
    if (!alpha)  // the padding byte came through as it was; an opaque format wants it full
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
            // A pixel of 0x00102030 becomes 0xFF102030; its colour bytes stay as they are.
            for (int x = 0; x < w; ++x) row[x] |= 0xff000000u;
        }
    // Only the premultiplied format is restored. Other pictures come back as ARGB32 or RGB32,
    // whatever format they had, so a caller cannot count on getting its own format back.
    return image.format() == QImage::Format_ARGB32_Premultiplied ? out.convertToFormat(image.format()) : out;
}

// --- Watch ----------------------------------------------------------------------------------------

struct ScreenProfileWatch::Impl : QObject {
    // Becomes null when the widget is deleted, which turns a later check into a no-op.
    QPointer<QWidget> widget;
    std::function<void()> changed;
    DisplayProfileRef current;
    Observation observation;

    // A different object with equal bytes, as when a window moves between two screens with the
    // same profile, is stored but not reported.
    void check() {
        if (!widget) return;
        DisplayProfileRef now = ScreenColorSpace::shared().profileForWidget(widget);
        if (now == current) return;
        const bool differs = !current || current->icc != now->icc;
        // Stored before the callback runs, so that profile() called from inside it gives the new
        // profile.
        current = std::move(now);
        if (differs && changed) changed();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A window moved to another screen sends its widgets this; showing places it first.
        if (watched == widget && (event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::Show))
            check();
        // The filter only listens: false lets the event go on to the widget.
        return false;
    }
};

ScreenProfileWatch::ScreenProfileWatch(QWidget* widget, std::function<void()> changed) : impl_(std::make_unique<Impl>()) {
    impl_->widget = widget;
    impl_->changed = std::move(changed);
    // Taken at the start, so that the callback hears only of later changes and not of the first
    // profile.
    impl_->current = ScreenColorSpace::shared().profileForWidget(widget);
    if (widget) widget->installEventFilter(impl_.get());
    // The handler holds a plain pointer, which is valid because the destructor removes the
    // observation before impl_ is destroyed.
    Impl* impl = impl_.get();
    impl_->observation = NotificationCenter::defaultCenter().addObserver(
        NSScreenColorSpaceDidChangeNotification, nullptr, [impl](const Notification&) { impl->check(); });
}

ScreenProfileWatch::~ScreenProfileWatch() {
    impl_->observation.remove();
    if (impl_->widget) impl_->widget->removeEventFilter(impl_.get());
}

DisplayProfileRef ScreenProfileWatch::profile() const { return impl_->current; }

}  // namespace ns
