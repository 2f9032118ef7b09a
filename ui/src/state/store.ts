// A small observable state holder: the window's stores keep their state in one and offer
// action functions over it; components read it through `useStore`.
import { useSyncExternalStore } from "react";

export interface Store<State> {
  getState(): State;
  /** Calls `listener` after every change; returns a function that stops it. */
  subscribe(listener: () => void): () => void;
}

export interface WritableStore<State> extends Store<State> {
  setState(change: Partial<State> | ((state: State) => Partial<State>)): void;
}

export function createStore<State extends object>(initial: State): WritableStore<State> {
  let state = initial;
  const listeners = new Set<() => void>();
  return {
    getState: () => state,
    setState(change) {
      const patch = typeof change === "function" ? change(state) : change;
      state = { ...state, ...patch };
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/** The part of a store's state that `select` picks; the component renders again when it changes. */
export function useStore<State, Part>(store: Store<State>, select: (state: State) => Part): Part {
  return useSyncExternalStore(store.subscribe, () => select(store.getState()));
}
