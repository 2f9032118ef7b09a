import type { LibraryPlatform } from "../../platform/types";
import { createNodePlatform, type NodePlatform } from "../../platform/node";

/**
 * The platform that the library's tests run over, for a user whose home folder is `home`.
 * ORVANE_LIBRARY_PLATFORM chooses it: "node" (the default) works over node:fs directly; "host"
 * is meant to drive the services of a real `orvane` started with that home folder and is not
 * wired up yet. Tests that need the scripted dialog or the recorded shell calls ask `nodeOnly`.
 */
export interface PlatformUnderTest {
  platform: LibraryPlatform;
  /** The Node platform's scripted dialog and recorded shell calls, when running over Node. */
  node: NodePlatform | null;
  close(): Promise<void>;
}

export const platformKind = process.env.ORVANE_LIBRARY_PLATFORM ?? "node";

export async function openPlatformUnderTest(home: string): Promise<PlatformUnderTest> {
  if (platformKind === "node") {
    const node = createNodePlatform(home);
    return { platform: node, node, close: async () => undefined };
  }
  throw new Error(`library tests cannot run over the platform "${platformKind}" yet`);
}
