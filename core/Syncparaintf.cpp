/*
 * Binds three entry points of a module by ordinal and turns each failure into a TIOException with
 * an empty detail. Sync depends on an earlier Init having bound its pointer, while UnInit may be
 * called in any state. The component writes its error text into a zeroed local buffer, and that
 * text becomes the exception's code.
 */
#include "core/Syncparaintf.h"

#include "ebank/exception.h"
#include "intf/Componentcall.h"

#include <array>

namespace {

constexpr char kNoModule[] = "CF18020";
constexpr char kMissingOrdinal[] = "CF18021";

using ErrorBuffer = std::array<char, componentcall::kErrorBufferSize>;

}  // namespace

SyncParaIntf::SyncParaIntf(platform::ModuleHandle module) : module_(module) {}

void SyncParaIntf::Init(platform::ModuleHandle pubInfo, const std::string& folder, const std::string& text) {
    if (module_ == nullptr) throw ebank::TIOException(kNoModule, "");
    init_ = componentcall::BindOrdinal<syncpara::InitProc>(module_, 1);
    unInit_ = componentcall::BindOrdinal<syncpara::UnInitProc>(module_, 2);
    sync_ = componentcall::BindOrdinal<syncpara::SyncProc>(module_, 3);
    // Checked before the first call into the module. Pointers that were found stay set after this
    // throw, so a later UnInit still calls ordinal 2 if it was bound.
    if (init_ == nullptr || unInit_ == nullptr || sync_ == nullptr) throw ebank::TIOException(kMissingOrdinal, "");
    ErrorBuffer error{};
    if (!init_(pubInfo, folder.c_str(), text.c_str(), error.data())) {
        throw ebank::TIOException(componentcall::ErrorText(error.data()), "");
    }
}

bool SyncParaIntf::Sync(const ebank::Element& first, const ebank::Element& second) {
    ErrorBuffer error{};
    // Both elements are written out before the binding is checked, so a failure to write one is
    // raised ahead of CF18021.
    const std::string firstXml = first.ToString();
    const std::string secondXml = second.ToString();
    if (sync_ == nullptr) throw ebank::TIOException(kMissingOrdinal, "");
    if (!sync_(firstXml.c_str(), secondXml.c_str(), error.data())) {
        throw ebank::TIOException(componentcall::ErrorText(error.data()), "");
    }
    return true;
}

void SyncParaIntf::UnInit() {
    // The login calls this after every synchronisation, also after an Init
    // that failed before anything was bound.
    if (unInit_ != nullptr) unInit_();
}
