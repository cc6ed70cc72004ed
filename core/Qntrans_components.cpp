// The pipeline's services over the core's component wrappers. A wrapper the
// start-up never made fails with that wrapper's binding code instead of
// being reached through a null pointer.

#include <new>

#include "core/Qntrans.h"
#include "core/Qnutils.h"
#include "ebank/exception.h"
#include "intf/Errorintf.h"
#include "intf/Pubinfointf.h"
#include "intf/Qnutil_globals.h"
#include "intf/Safecomintf.h"

namespace {

template <typename Wrapper>
Wrapper& Require(Wrapper* wrapper, const char* bindingCode) {
    if (!wrapper) throw ebank::TException(bindingCode);
    return *wrapper;
}

PubInfoIntf& Store() { return Require(gPubInfoIntf, "CF15001"); }
ErrorIntf& Errors() { return Require(gErrorIntf, "CF23001"); }
SafeComIntf& Channel() { return BoundChannel(); }

class TComponentTransServices : public TTransServices {
public:
    ebank::List GetIniplusList(const std::string& iniplusName, const std::string& section) override {
        return Store().GetIniplusList(iniplusName, section);
    }
    ebank::Ini GetIni(const std::string& name) override { return Store().GetIni(name); }
    std::string GetStatusText(const std::string& status) override { return Errors().GetText(status, 0); }
    ebank::EBStream SendStream(const std::string& action, ebank::EBStream& request) override {
        return Channel().SendStream(action, request);
    }
    void InitThread(std::uint32_t threadId) override { Channel().InitThread(threadId); }
    void UnInitThread() override { Channel().UnInitThread(); }
};

}  // namespace

TTransServices& ComponentTransServices() {
    // Never destroyed: a pool that outlives the library's other statics still
    // reaches it. Its own static storage leaves no heap block behind when the
    // library is unloaded.
    alignas(TComponentTransServices) static unsigned char storage[sizeof(TComponentTransServices)];
    static TComponentTransServices* const services = new (storage) TComponentTransServices;
    return *services;
}
