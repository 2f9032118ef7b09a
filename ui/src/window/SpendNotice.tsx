import { Button, Flex, Text } from "@chakra-ui/react";
import { WarningBox } from "./WarningBox";

interface SpendNoticeProps {
  threshold: number;
  creditsUsed: number;
  onAcknowledge: () => void;
}

export function SpendNotice({ threshold, creditsUsed, onAcknowledge }: SpendNoticeProps) {
  return (
    <WarningBox testId="spend-notice">
      <Flex align="center" justify="space-between" gap={3} wrap="wrap">
        <div>
          <Text fontWeight={600} color="status.warning">
            Потрачено более ${threshold}
          </Text>
          <Text fontSize="sm" color="fg.secondary">
            Текущие расходы: ${creditsUsed.toFixed(3)}
          </Text>
        </div>
        <Button size="sm" colorScheme="purple" onClick={onAcknowledge}>
          Понятно
        </Button>
      </Flex>
    </WarningBox>
  );
}
