#include "descricao_acessivel.hpp"

#include <commctrl.h>
#include <oleacc.h>

#include <map>
#include <utility>

namespace zumbrelo {
namespace {

constexpr UINT_PTR id_subclasse = 0x5A44;  // this module's subclass of a control

// The controls given a description, and theirs: all on the window's thread.
std::map<HWND, std::wstring> descricoes;

// The control's standard accessible object, with the description in place of its own.
class acessivel_descrito final : public IAccessible {
public:
    acessivel_descrito(IAccessible* padrao, std::wstring descricao) : padrao_(padrao), descricao_(std::move(descricao))
    {
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** objeto) override
    {
        if (objeto == nullptr) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == __uuidof(IAccessible)) {
            *objeto = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *objeto = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&referencias_); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG restam = InterlockedDecrement(&referencias_);
        if (restam == 0) delete this;
        return restam;
    }

    // IAccessible: the description of the control itself is ours.
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT filho, BSTR* descricao) override
    {
        if (filho.vt != VT_I4 || filho.lVal != CHILDID_SELF) return padrao_->get_accDescription(filho, descricao);
        if (descricao == nullptr) return E_POINTER;
        *descricao = SysAllocString(descricao_.c_str());
        return *descricao != nullptr ? S_OK : E_OUTOFMEMORY;
    }

    // The rest is the system's.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override { return padrao_->GetTypeInfoCount(n); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT i, LCID l, ITypeInfo** t) override { return padrao_->GetTypeInfo(i, l, t); }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID r, LPOLESTR* n, UINT c, LCID l, DISPID* d) override
    {
        return padrao_->GetIDsOfNames(r, n, c, l, d);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID d, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v, EXCEPINFO* e,
                                     UINT* a) override
    {
        return padrao_->Invoke(d, r, l, f, p, v, e, a);
    }
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** p) override { return padrao_->get_accParent(p); }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* n) override { return padrao_->get_accChildCount(n); }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT c, IDispatch** d) override { return padrao_->get_accChild(c, d); }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT c, BSTR* s) override { return padrao_->get_accName(c, s); }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT c, BSTR* s) override { return padrao_->get_accValue(c, s); }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT c, VARIANT* r) override { return padrao_->get_accRole(c, r); }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT c, VARIANT* s) override { return padrao_->get_accState(c, s); }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT c, BSTR* s) override { return padrao_->get_accHelp(c, s); }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* s, VARIANT c, long* t) override
    {
        return padrao_->get_accHelpTopic(s, c, t);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT c, BSTR* s) override
    {
        return padrao_->get_accKeyboardShortcut(c, s);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* f) override { return padrao_->get_accFocus(f); }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* s) override { return padrao_->get_accSelection(s); }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT c, BSTR* s) override
    {
        return padrao_->get_accDefaultAction(c, s);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long f, VARIANT c) override { return padrao_->accSelect(f, c); }
    HRESULT STDMETHODCALLTYPE accLocation(long* x, long* y, long* w, long* h, VARIANT c) override
    {
        return padrao_->accLocation(x, y, w, h, c);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long d, VARIANT c, VARIANT* f) override { return padrao_->accNavigate(d, c, f); }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* c) override { return padrao_->accHitTest(x, y, c); }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT c) override { return padrao_->accDoDefaultAction(c); }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT c, BSTR s) override { return padrao_->put_accName(c, s); }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT c, BSTR s) override { return padrao_->put_accValue(c, s); }

private:
    ~acessivel_descrito() { padrao_->Release(); }

    IAccessible* padrao_;
    const std::wstring descricao_;
    LONG referencias_ = 1;
};

LRESULT CALLBACK tratar(HWND controle, UINT mensagem, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR)
{
    switch (mensagem) {
    case WM_GETOBJECT:
        if (const std::wstring& descricao = descricoes[controle];
            static_cast<LONG>(l) == OBJID_CLIENT && !descricao.empty()) {
            IAccessible* padrao = nullptr;
            if (FAILED(CreateStdAccessibleObject(controle, OBJID_CLIENT, __uuidof(IAccessible),
                                                 reinterpret_cast<void**>(&padrao))))
                break;
            auto* descrito = new acessivel_descrito(padrao, descricao);
            const LRESULT resultado = LresultFromObject(__uuidof(IAccessible), w, descrito);
            descrito->Release();
            return resultado;
        }
        break;
    case WM_KILLFOCUS:
        descrever_ate_sair(controle, {});
        break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(controle, tratar, id_subclasse);
        descricoes.erase(controle);
        break;
    default:
        break;
    }
    return DefSubclassProc(controle, mensagem, w, l);
}

}  // namespace

void descrever_ate_sair(HWND controle, std::wstring texto)
{
    const auto [descricao, nova] = descricoes.try_emplace(controle);
    if (nova) SetWindowSubclass(controle, tratar, id_subclasse, 0);
    if (descricao->second == texto) return;
    descricao->second = std::move(texto);
    NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, controle, OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace zumbrelo
