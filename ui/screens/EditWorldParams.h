// The world-parameter dialog of a running level (Ctrl+K): the seven numbers of the level's world parameters in
// number fields, stored on Accept. Factors are shown as whole numbers: 20 is 1.0.
#pragma once

#include "ui/ski/UIDialog.h"

#include <cstdint>

class CResortModel;
class CUITextField;
struct TWorldParams;

constexpr const char* WORLD_PARAMS_PACK = "data/ui/edit_world_params/edit_world_params.bin";
constexpr int32_t WORLD_PARAM_COUNT = 7;

enum EWorldParamsWidget : int32_t {
    WORLD_PARAMS_ACCEPT_ID = 4,
    WORLD_PARAMS_CANCEL_ID = 5,
    WORLD_PARAMS_FIRST_FIELD_ID = 6,
};

// A factor as its field shows it: 0 for 0, (v + 1) x 10 above 1, v x 20 otherwise (whole part).
int32_t WorldParamShown(float value);
// The factor an entry stands for: the inverse of the display (e x 0.05 up to 20, e x 0.1 - 1 above).
float WorldParamStored(int32_t entry);
// Parameter i (0..6) of the block as its field shows it, and an entry stored into it.
int32_t WorldParamField(const TWorldParams& params, int32_t i);
void StoreWorldParamField(TWorldParams& params, int32_t i, int32_t entry);

class CEditWorldParams : public CUIDialog
{
public:
    CEditWorldParams();
    ~CEditWorldParams() override;

    void OnAdded(bool announce) override;
    void Update(float dt) override;
    void Close() override;

    CUITextField* GetField(int32_t i) const { return m_Fields[i]; }
    // The open dialog, or none.
    static CEditWorldParams* GetOpen();

private:
    CUITextField* m_Fields[WORLD_PARAM_COUNT] = {};
};

// Opens the dialog over the level unless one is open.
void OpenWorldParamsDialog(CResortModel& layer);
