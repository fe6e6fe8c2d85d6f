// Xlib's request interface (Xlibint.h) and MIT-SHM's protocol, apart from the rest of the backend:
// their macros stay here.
#include "vcl/platform/x11/X11Shm.h"

#include <X11/Xlibint.h>
#include <X11/extensions/shmproto.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>

#include <cstring>

#include "vcl/platform/dl/Library.h"

namespace vcl::platform::x11 {

namespace {

// The calls of libX11 that the requests are made of (libX11 is loaded by then: this opens the
// same library again).
#define GLIDEBOX_XLIB_REQUEST_FUNCTIONS(F) \
    F(XQueryExtension) F(XSetErrorHandler) F(XSync) F(_XFlushGCCache) F(_XGetRequest)
GLIDEBOX_DL_TABLE(TXlibRequests, GLIDEBOX_XLIB_REQUEST_FUNCTIONS);

const TXlibRequests* Requests() {
    static const dl::TLoaded<TXlibRequests> loaded("libX11.so.6", dl::TBinding::Lazy);
    return loaded.Get();
}

// A connection through a Unix socket has its server on this machine.
bool Local(Display* dpy) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    return getsockname(ConnectionNumber(dpy), reinterpret_cast<sockaddr*>(&address), &length) ==
               0 &&
           address.ss_family == AF_UNIX;
}

// Whether the attach was refused: an error of the extension's attach, caught while its round
// trip runs (Xlib has one handler for the process; the window's thread is the only one that
// speaks to the display).
int attachOpcode = 0;
bool attachRefused = false;
XErrorHandler otherErrors = nullptr;  // the handler of every other error
int CatchAttachError(Display* dpy, XErrorEvent* e) {
    if (e->request_code == attachOpcode && e->minor_code == X_ShmAttach)
        attachRefused = true;
    else if (otherErrors)
        otherErrors(dpy, e);
    return 0;
}

void SendDetach(Display* dpy, const TXlibRequests& x, int opcode, std::uint32_t segment) {
    LockDisplay(dpy);
    auto* req = static_cast<xShmDetachReq*>(x._XGetRequest(dpy, CARD8(opcode), sz_xShmDetachReq));
    req->shmReqType = X_ShmDetach;
    req->shmseg = segment;
    UnlockDisplay(dpy);
    if (dpy->synchandler) dpy->synchandler(dpy);
}

}  // namespace

std::unique_ptr<TSharedImage> TSharedImage::Attach(Display* dpy, std::size_t bytes) {
    const TXlibRequests* x = Requests();
    int opcode = 0, event = 0, error = 0;
    if (!x || !Local(dpy) || !x->XQueryExtension(dpy, "MIT-SHM", &opcode, &event, &error))
        return nullptr;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return nullptr;
    void* data = shmat(id, nullptr, 0);
    if (data == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return nullptr;
    }
    const auto segment = std::uint32_t(XAllocID(dpy));
    LockDisplay(dpy);
    auto* req = static_cast<xShmAttachReq*>(x->_XGetRequest(dpy, CARD8(opcode), sz_xShmAttachReq));
    req->shmReqType = X_ShmAttach;
    req->shmseg = segment;
    req->shmid = CARD32(id);
    req->readOnly = xTrue;
    UnlockDisplay(dpy);
    if (dpy->synchandler) dpy->synchandler(dpy);
    attachOpcode = opcode;
    attachRefused = false;
    otherErrors = x->XSetErrorHandler(CatchAttachError);
    x->XSync(dpy, False);
    x->XSetErrorHandler(otherErrors);
    // Removed now, it goes once both sides have let go of it, even if the process dies.
    shmctl(id, IPC_RMID, nullptr);
    if (attachRefused) {
        shmdt(data);
        return nullptr;
    }
    return std::unique_ptr<TSharedImage>(
        new TSharedImage(dpy, opcode, segment, id, static_cast<std::uint8_t*>(data), bytes));
}

TSharedImage::~TSharedImage() {
    if (const TXlibRequests* x = Requests()) {
        SendDetach(dpy_, *x, opcode_, segment_);
        x->XSync(dpy_, False);  // the server has let go before the process does
    }
    shmdt(data_);
}

std::uint8_t* TSharedImage::Writable() {
    if (LastKnownRequestProcessed(dpy_) < lastPut_) Requests()->XSync(dpy_, False);
    return data_;
}

void TSharedImage::Put(Drawable window, GC gc, int depth, const TPixels& pixels,
                       const TRect& area) {
    const TXlibRequests& x = *Requests();
    std::uint8_t* out = Writable();
    const std::size_t row = std::size_t(area.Width()) * 4;
    for (int y = area.Top; y < area.Bottom; ++y)
        std::memcpy(out + std::size_t(y - area.Top) * row,
                    pixels.Data + std::size_t(y) * std::size_t(pixels.Stride) + area.Left, row);
    LockDisplay(dpy_);
    if (gc->dirty) x._XFlushGCCache(dpy_, gc);
    auto* req =
        static_cast<xShmPutImageReq*>(x._XGetRequest(dpy_, CARD8(opcode_), sz_xShmPutImageReq));
    req->shmReqType = X_ShmPutImage;
    req->drawable = window;
    req->gc = gc->gid;
    req->totalWidth = CARD16(area.Width());
    req->totalHeight = CARD16(area.Height());
    req->srcX = req->srcY = 0;
    req->srcWidth = CARD16(area.Width());
    req->srcHeight = CARD16(area.Height());
    req->dstX = INT16(area.Left);
    req->dstY = INT16(area.Top);
    req->depth = CARD8(depth);
    req->format = ZPixmap;
    req->sendEvent = xFalse;
    req->shmseg = segment_;
    req->offset = 0;
    lastPut_ = dpy_->request;
    UnlockDisplay(dpy_);
    if (dpy_->synchandler) dpy_->synchandler(dpy_);
}

}  // namespace vcl::platform::x11
