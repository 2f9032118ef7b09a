// Dialogs and panels that the first screen does not show are loaded when they are first opened:
// their code, and the libraries that only they use, are built into chunks of their own, so the
// window starts with less script to load and compile.
//
//   const DeleteDialog = lazyPanel(() => import("./DeleteDialog"), "DeleteDialog");
//   <LoadWhenOpened isOpen={name !== null}><DeleteDialog name={name} … /></LoadWhenOpened>
import { Component, lazy, Suspense, useState, type ComponentType, type ReactNode } from "react";
import { notifyAnywhere } from "./notify";

/** The component `name` of the module that `load` imports, loaded when it is first rendered. */
export function lazyPanel<Props extends object, Name extends string>(
  load: () => Promise<Record<Name, ComponentType<Props>>>,
  name: Name,
) {
  return lazy(async () => ({ default: (await load())[name] }));
}

/**
 * Renders its lazily loaded child from the first time `isOpen` is true on, and keeps it rendered
 * afterwards (a dialog plays its closing animation, and opens at once the next time).
 */
export function LoadWhenOpened({ isOpen, children }: { isOpen: boolean; children: ReactNode }) {
  const [opened, setOpened] = useState(isOpen);
  if (isOpen && !opened) setOpened(true);
  if (!opened) return null;
  return (
    <LoadFailure>
      <Suspense fallback={null}>{children}</Suspense>
    </LoadFailure>
  );
}

/** A part of the window whose code could not be loaded says so instead of taking the window down. */
class LoadFailure extends Component<{ children: ReactNode }, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown) {
    console.error("A part of the window failed to load:", error);
    notifyAnywhere({
      title: "Не удалось загрузить часть окна",
      status: "error",
      duration: 5000,
    });
  }

  render() {
    return this.state.failed ? null : this.props.children;
  }
}
