import type { DialogSelection, DialogService, OpenDialogOptions } from "../../src/platform/types";

/** A folder dialog that hands back prepared answers in turn (null once they run out). */
export interface ScriptedDialog extends DialogService {
  answers: DialogSelection[];
  requests: OpenDialogOptions[];
}

export function createScriptedDialog(answers: DialogSelection[] = []): ScriptedDialog {
  const dialog: ScriptedDialog = {
    answers: [...answers],
    requests: [],
    async open(options) {
      dialog.requests.push(options);
      return dialog.answers.shift() ?? null;
    },
  };
  return dialog;
}
