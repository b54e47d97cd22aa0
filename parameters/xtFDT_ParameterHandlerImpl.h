#pragma once

#include "foundation/DtmMixin.h"
#include "interfaces/ActiveXMessages.h"
#include "parameters/Directives.h"
#include "parameters/ParamCollection.h"
#include "parameters/ParamEventHandler.h"
#include "platform/ComObject.h"
#include "platform/Dispatch.h"
#include "platform/Scope.h"

#include <functional>
#include <optional>
#include <span>

// What each parameter's record holds in a stored data set, beside its id, value and flags.
struct ParameterStreamLayout
{
    bool extraValues = false; // three more values, which older data sets have; never written
    bool privateProperties = false;
};

enum class DumpSelection
{
    All,
    Persistent,
    Changed, // in the DTM, since the last save
    PersistentAndChanged,
};

// The DTM's parameters: their values and attributes, what a change sets off, and their forms in documents and streams.
// It takes no lock and is re-entrant: every notification, hook and transfer may call back into it.
// An unknown id is E_INVALIDARG throughout. The bodies are in ParameterHandler*.cpp, one file for each concern.
class CxtFDT_ParameterHandlerImpl : public ToolkitDual<IxtFdtParameterHandler4>,
                                    public ToolkitDual<IxtFdtParameterInfo>,
                                    public ToolkitDual<IxtFdtParameterValidation>,
                                    public ToolkitDual<IxtFdtParametersImportExport>,
                                    public virtual DtmMixin
{
public:
    using Interfaces = InterfaceList<IxtFdtParameterHandler4, IxtFdtParameterInfo, IxtFdtParameterValidation,
                                     IxtFdtParametersImportExport>;

    // IxtFdtParameterHandler4
    STDMETHODIMP ReadDeviceParameter(VARIANT id, VARIANT_BOOL* done) override;
    STDMETHODIMP WriteDeviceParameter(VARIANT id, VARIANT value, VARIANT_BOOL* done) override;
    STDMETHODIMP GetParameterInfo(VARIANT id, VARIANT* value, BSTR* name, VARTYPE* type, VARIANT* minimum,
                                  VARIANT* maximum, VARIANT* defaultValue, VARIANT* flags) override;
    STDMETHODIMP SetTransferResult(VARIANT_BOOL success, VARIANT id, VARIANT value, BSTR errorText) override;
    STDMETHODIMP GetParameterAddress(VARIANT id, VARIANT* address) override;
    STDMETHODIMP SetParameterValue(VARIANT id, VARIANT* value, VARIANT* flags) override;
    STDMETHODIMP GetParameterValue(VARIANT id, VARIANT* value) override;
    STDMETHODIMP ChangeParameterValue(VARIANT id, VARIANT value) override;
    STDMETHODIMP SetParameterAddress(VARIANT id, VARIANT address) override;
    STDMETHODIMP GetParameterOrigin(VARIANT id, VARIANT* origin) override;
    STDMETHODIMP IsAvailable(VARIANT_BOOL* result) override;
    STDMETHODIMP LoadFromStream(IUnknown* stream, VARIANT_BOOL* ok) override;
    STDMETHODIMP SaveToStream(IUnknown* stream, VARIANT_BOOL* ok) override;
    STDMETHODIMP UploadParameters(LONG reserved, VARIANT_BOOL* done) override;
    STDMETHODIMP DownloadParameters(LONG reserved, VARIANT_BOOL* done) override;
    STDMETHODIMP CancelTransfer(VARIANT_BOOL* done) override;
    STDMETHODIMP ReadDeviceParameterSync(VARIANT id, VARIANT_BOOL* done) override;
    STDMETHODIMP WriteDeviceParameterSync(VARIANT id, VARIANT value, VARIANT_BOOL* done) override;

    // IxtFdtParameterInfo
    STDMETHODIMP GetParameterCount(VARIANT* count) override;
    STDMETHODIMP GetParameterId(VARIANT index, VARIANT* id) override;
    STDMETHODIMP GetParameterAttribute(VARIANT id, VARIANT attribute, VARIANT* value) override;
    STDMETHODIMP SetParameterAttribute(VARIANT id, VARIANT attribute, VARIANT value) override;

    // IxtFdtParameterValidation
    STDMETHODIMP ValidateParameterValue(VARIANT id, VARIANT value, ULONG* result) override;
    STDMETHODIMP ValidateAndChangeValue(VARIANT id, VARIANT value, VARIANT_BOOL* ok) override;

    // IxtFdtParametersImportExport
    STDMETHODIMP ExportParameters(BSTR* document) override;
    STDMETHODIMP ImportParameters(BSTR document) override;

    // The collection. These store what they are given and tell nobody.

    // A copy of it is a snapshot, which RestoreCollection puts back.
    const CParamCollection& Collection() const noexcept { return m_collection; }
    void RestoreCollection(CParamCollection snapshot) noexcept { m_collection = std::move(snapshot); }

    const ParInfo* FindParameter(ULONG id) const noexcept;
    bool ParameterExists(ULONG id) const noexcept { return FindParameter(id) != nullptr; }
    int IndexOfParameter(ULONG id) const noexcept { return m_collection.IndexOf(id); }
    ULONG GetCount() const noexcept { return static_cast<ULONG>(m_collection.size()); }
    HRESULT GetParameterIdByIndex(ULONG index, ULONG& id) const noexcept;
    HRESULT GetParameter(ULONG id, ParInfo& copy) const;
    HRESULT GetParameterAt(int index, ParInfo& copy) const { return m_collection.GetAt(index, copy); }
    HRESULT GetAttributes(ULONG id, ULONG mask, ParInfo& destination) const;
    HRESULT SetAttributes(ULONG id, ULONG mask, const ParInfo& source);
    HRESULT GetAttribute(ULONG id, ULONG attribute, Variant& value) const;
    HRESULT SetAttribute(ULONG id, ULONG attribute, const VARIANT& value);
    HRESULT GetValue(ULONG id, Variant& value) const { return GetAttribute(id, ParInfoAttribute::Value, value); }
    HRESULT SetValue(ULONG id, const VARIANT& value) { return SetAttribute(id, ParInfoAttribute::Value, value); }
    HRESULT AddParameter(ParInfo parameter) { return m_collection.Add(std::move(parameter)); }
    HRESULT RemoveParameter(ULONG id) { return m_collection.Remove(id); }
    void RemoveAllParameters() noexcept { m_collection.RemoveAll(); }

    // Adds the parameters that the DTM does not have yet.
    HRESULT LoadParameterCollection(const CParamCollection& source);

    // Replaces the parameters that the DTM has.
    void MergeLoadedParameters(CParamCollection loaded) { m_collection.ReplaceFrom(std::move(loaded)); }

    // The id of a string id as VT_UI4, or the string id of a number. VT_EMPTY when there is no such parameter.
    Variant TranslateParameterKey(const VARIANT& key) const;

    // Private properties. E_NOTIMPL for a parameter that cannot have any; S_FALSE when there is nothing to read, or
    // when the property has another type than the new value.

    HRESULT GetPrivateProperty(ULONG id, TextView name, Variant& value);
    HRESULT SetPrivateProperty(ULONG id, TextView name, const VARIANT& value);

    // Values

    // Stores the value, converted, and the flags, and tells nobody. Either may be null.
    HRESULT SetParameterValue(ULONG id, const VARIANT* value, const ULONG* flags);

    // A change with all that it sets off. An edit also marks the parameter changed and the data set modified.
    HRESULT SetParameterValueNotify(ULONG id, const VARIANT& value, bool isEdit);

    // ChangeParameterValue for a value that is no edit, such as an imported one.
    HRESULT SetParameterValueInBatch(ULONG id, const VARIANT& value);

    // Unlike an attribute write, this tells the open controls.
    HRESULT SetParameterFlags(ULONG id, ULONG flags);

    // Writes the audit trail. E_INVALIDARG for values of different types.
    HRESULT RecordValueChange(TextView name, const VARIANT& oldValue, const VARIANT& newValue, BSTR text = nullptr);

    DataSetState GetDataCounter() const noexcept { return m_dataCounter; }
    void SetDataCounter(DataSetState state);

    // To every open control: [id, value], and any argument.
    HRESULT NotifyParameterChanged(ActiveXMessage message, ULONG id, const VARIANT& value);
    HRESULT NotifyActiveXContainer(ActiveXMessage message, const VARIANT& argument);

    // Reports about every fifth percent of a run that began with ResetProgress.
    void ResetProgress() noexcept { m_progressPosition = 0; }
    void UpdateProgress(int done, int total, TextView text);

    // Hooks and events

    // The parameter's own callback and, around a transfer, the event handler of its list.
    HRESULT CallTransferHook(ULONG id, TransferHookType type);
    HRESULT DispatchParameterEvent(ULONG id, ULONG event, const VARIANT& argument);

    // `handler` has no callback unless one was found.
    HRESULT FindParameterEventHandler(ULONG id, ULONG event, SParamEventHandler& handler);

    // Searched in order. Their lists are top-level parameter lists.
    std::vector<SParamEventHandler>& EventHandlers() noexcept { return m_eventHandlers; }

    // Validation

    // The parameter's flags as they would be with this value. Stores nothing.
    HRESULT Validate(ULONG id, const VARIANT& value, ULONG& flags);

    // The device

    HRESULT StoreDeviceValue(ULONG id, const VARIANT& value);
    void ResetDeviceValues();

    bool IsCancelled() const noexcept { return m_cancelled; }
    void SetCancelled(bool cancelled) noexcept { m_cancelled = cancelled; }

    // For a scope: there is no after-change hook, and relations open no modification batch of their own.
    ScopedValue<bool> BeginOnlineTransfer() { return {m_onlineTransfer, true}; }
    bool IsOnlineTransfer() const noexcept { return m_onlineTransfer; }

    // Directives and relations

    // `parts` are DirectiveParts, `flags` RelationFlags. E_FAIL for directives that set each other off without end.
    virtual HRESULT ProcessParameterDirectives(ULONG id, ULONG parts, ULONG flags);
    virtual HRESULT ProcessUpdateList(ULONG id, TextView directives);

    // With `collect`, a relation runs only if none of its kind has been collected for its target.
    HRESULT ProcessRelations(ULONG source, TextView directives, bool collect, ULONG flags);

    // Relations are collected during a batch and run, each once, when the outermost ends.
    void SetRelationBatch(bool begin);

    // For a scope: relations do nothing.
    ScopedValue<bool> SuspendRelations() { return {m_relationsSuspended, true}; }

    // Runs the relations of all parameters, except those that read from the device.
    HRESULT ReapplyAllRelations();

    // Translates the parameter's enumeration list into the current language.
    HRESULT BuildEnumerationList(ULONG id);

    // The PARAMETERS document. An empty progress text reports no progress.

    // A null string when the selection is empty.
    HRESULT DumpParameters(TextView progressText, DumpSelection selection, Bstr& document);

    // Skips elements that name no parameter or hold no value of its type.
    HRESULT ImportParametersDocument(TextView document, TextView progressText);
    HRESULT ImportParametersWithProgress(TextView document) { return ImportParametersDocument(document, L"Import"); }
    HRESULT ApplyChangedParameters(TextView document) { return ImportParametersDocument(document, {}); }

    // The value as the user knows it, escaped for an XML attribute.
    virtual HRESULT GetEnumerationText(ULONG id, const VARIANT& value, Bstr& text);

    // The stream

    ParameterStreamLayout StreamLayout() const noexcept { return m_streamLayout; }
    void SetStreamLayout(ParameterStreamLayout layout) noexcept { m_streamLayout = layout; }

protected:
    ~CxtFDT_ParameterHandlerImpl() = default;

    // What a relation does to its target. These two answer nothing to leave it as it is, which is their default.
    virtual std::optional<bool> OnEnableRelation(const Relation& relation);
    virtual std::optional<bool> OnWriteAccessRelation(const Relation& relation);

    // By default there is no enumeration list, and the others answer the value of the source.
    virtual HRESULT OnEnumerationRelation(const Relation& relation, Variant& list);
    virtual HRESULT OnValueRelation(const Relation& relation, Variant& value);
    virtual HRESULT OnDefaultRelation(const Relation& relation, Variant& value);
    virtual HRESULT OnMaximumRelation(const Relation& relation, Variant& value);
    virtual HRESULT OnMinimumRelation(const Relation& relation, Variant& value);
    virtual HRESULT OnUnitRelation(const Relation& relation, Bstr& unit);

private:
    static constexpr int ProgressStep = 5; // percent

    HRESULT ChangeInBatch(ULONG id, const VARIANT& value, bool isEdit);
    void StoreChangedValue(ULONG id, const Variant& value, bool isEdit);
    void ModifyFlags(ULONG id, ULONG set, ULONG clear) noexcept;
    HRESULT SetAndAnnounceFlag(ULONG id, ULONG flag, bool set);
    HRESULT ConvertForParameter(ULONG id, const VARIANT& value, Variant& converted) const;
    void ForEachParameter(TextView progressText, const std::function<void(const ParInfo&)>& action);

    template <class Client>
    HRESULT ReadFromDevice(const VARIANT& id, VARIANT_BOOL* done,
                           HRESULT (STDMETHODCALLTYPE Client::*read)(VARIANT, VARIANT_BOOL*));
    HRESULT WriteToDataSet(ULONG id, const VARIANT& value, bool stillToTransfer, VARIANT_BOOL& done);
    HRESULT ReportFailedTransfer(const VARIANT& id, const VARIANT& value, BSTR errorText);

    HRESULT RunDirectives(ULONG id, ULONG parts, ULONG flags);
    HRESULT RunRelations(std::span<const Relation> relations, bool collect);
    bool CollectRelation(const Relation& relation);
    void ReplayRelations();
    HRESULT ApplyRelation(const Relation& relation);
    HRESULT ApplyReadRelation(const Relation& relation);
    HRESULT ApplyEnableRelation(const Relation& relation);
    HRESULT ApplyWriteAccessRelation(const Relation& relation);
    HRESULT ApplyEnumerationRelation(const Relation& relation);
    HRESULT ApplyValueRelation(const Relation& relation);
    HRESULT ApplyDefaultRelation(const Relation& relation);
    HRESULT ApplyMaximumRelation(const Relation& relation);
    HRESULT ApplyMinimumRelation(const Relation& relation);
    HRESULT ApplyUnitRelation(const Relation& relation);
    HRESULT GetSourceValue(const Relation& relation, Variant& value) const;
    HRESULT SetTargetAttribute(const Relation& relation, ULONG attribute, const VARIANT& value);
    HRESULT NotifyChangedValues(ULONG id, const VARIANT& value, ULONG which);

    CParamCollection m_collection;
    std::vector<SParamEventHandler> m_eventHandlers;
    DataSetState m_dataCounter = DataSetState::Default;
    ParameterStreamLayout m_streamLayout;
    int m_progressPosition = 0;
    bool m_cancelled = false;
    bool m_onlineTransfer = false;

    std::vector<Relation> m_collectedRelations;
    int m_relationBatchDepth = 0;
    bool m_replayingRelations = false;
    bool m_reapplyingRelations = false;
    bool m_relationsSuspended = false;
    std::vector<ULONG> m_runningDirectives; // the ids of their parameters, outermost first
    bool m_directivesInCycle = false;
};
