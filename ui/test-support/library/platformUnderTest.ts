import * as nodeFs from "node:fs";
import { tmpdir } from "node:os";
import * as nodePath from "node:path";
import { afterAll } from "vitest";
import { createNodePlatform, type NodePlatform } from "../nodePlatform";
import type { LibraryPlatform } from "../../src/platform/types";
import { startHostPlatform } from "./hostPlatform";

/**
 * The platform that the library's tests run over. ORVANE_LIBRARY_PLATFORM chooses it:
 * - "node" (the default): node:fs and child_process, with a fresh home folder per test;
 * - "host": the services of a real `orvane` (ORVANE_BINARY), one per test file, inside the test
 *   environment (tools/with-test-env) and with Node's WebSocket (NODE_OPTIONS=
 *   --experimental-websocket on Node 20). Its home folder is shared by the file's tests and
 *   emptied between them, apart from the host's own hidden folders.
 * Tests that need the scripted dialog or the recorded shell calls look at `node`.
 */
export interface PlatformUnderTest {
  platform: LibraryPlatform;
  home: string;
  /** The Node platform's scripted dialog and recorded shell calls, when running over Node. */
  node: NodePlatform | null;
  close(): Promise<void>;
}

export const platformKind = process.env.ORVANE_LIBRARY_PLATFORM ?? "node";

interface SharedHost {
  platform: LibraryPlatform;
  home: string;
  stop(): Promise<void>;
}

let sharedHost: Promise<SharedHost> | null = null;
if (platformKind === "host") {
  afterAll(async () => {
    const host = await sharedHost?.catch(() => null);
    await host?.stop();
    if (host) nodeFs.rmSync(host.home, { recursive: true, force: true });
  });
}

export async function openPlatformUnderTest(): Promise<PlatformUnderTest> {
  if (platformKind === "node") {
    const home = nodeFs.mkdtempSync(nodePath.join(tmpdir(), "orvane-library-"));
    const node = createNodePlatform(home);
    return {
      platform: node,
      home,
      node,
      close: async () => nodeFs.rmSync(home, { recursive: true, force: true }),
    };
  }
  if (platformKind !== "host") throw new Error(`unknown ORVANE_LIBRARY_PLATFORM ${platformKind}`);
  sharedHost ??= (async () => {
    const home = nodeFs.mkdtempSync(nodePath.join(tmpdir(), "orvane-library-host-"));
    try {
      return { ...(await startHostPlatform(home)), home };
    } catch (error) {
      nodeFs.rmSync(home, { recursive: true, force: true });
      throw error;
    }
  })();
  const { platform, home } = await sharedHost;
  return {
    platform,
    home,
    node: null,
    async close() {
      for (const name of nodeFs.readdirSync(home)) {
        if (!name.startsWith(".")) nodeFs.rmSync(nodePath.join(home, name), { recursive: true });
      }
      nodeFs.rmSync(nodePath.join(await platform.path.appConfigDir(), "config.json"), {
        recursive: true,
        force: true,
      });
    },
  };
}
