<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="pt_BR">
<context>
    <name>ImportChecks</name>
    <message>
        <source>Linha %1: mês &apos;%2&apos; não é um número</source>
        <translation>Line %1: month &apos;%2&apos; is not a number</translation>
    </message>
    <message>
        <source>Linha %1: ano &apos;%2&apos; não é válido (quatro algarismos, de 0001 a 9999)</source>
        <translation>Line %1: year &apos;%2&apos; is not valid (four digits, 0001 to 9999)</translation>
    </message>
    <message>
        <source>Linha %1: mês &apos;%2&apos; não existe (de 01 a 12)</source>
        <translation>Line %1: month &apos;%2&apos; does not exist (01 to 12)</translation>
    </message>
    <message>
        <source>Linha %1: data %2 não existe</source>
        <translation>Line %1: the date %2 does not exist</translation>
    </message>
    <message>
        <source>Linha %1: código de negociação &apos;%2&apos; contém caracteres de controle, que não podem ser gravados</source>
        <translation>Line %1: ticker &apos;%2&apos; holds control characters, which cannot be stored</translation>
    </message>
    <message>
        <source>Linha %1: nome resumido &apos;%2&apos; contém caracteres de controle, que não podem ser gravados</source>
        <translation>Line %1: short name &apos;%2&apos; holds control characters, which cannot be stored</translation>
    </message>
    <message>
        <source>Linha %1: o registro final (trailer) não traz a marca COTAHIST (&apos;%2&apos;)</source>
        <translation>Line %1: the trailer record does not carry the COTAHIST marker (&apos;%2&apos;)</translation>
    </message>
    <message>
        <source>Linha %1: o registro final (trailer) não traz o total de linhas do arquivo (11 algarismos nos caracteres 32 a 42: &apos;%2&apos;)</source>
        <translation>Line %1: the trailer record does not carry the file&apos;s line count (11 digits in characters 32 to 42: &apos;%2&apos;)</translation>
    </message>
    <message>
        <source>Linha %1: há linhas depois do registro final (trailer), na linha %2</source>
        <translation>Line %1: there are lines after the trailer record, on line %2</translation>
    </message>
    <message>
        <source>O arquivo tem %1 linhas, mas o registro final (trailer) indica %2</source>
        <translation>The file has %1 lines, but its trailer record says %2</translation>
    </message>
    <message>
        <source>Linha %1: preço médio &apos;%2&apos; não é um número</source>
        <translation>Line %1: average price &apos;%2&apos; is not a number</translation>
    </message>
    <message>
        <source>Linha %1: último preço &apos;%2&apos; não é um número</source>
        <translation>Line %1: last price &apos;%2&apos; is not a number</translation>
    </message>
    <message>
        <source>Linha %1: a linha de cotação tem %2 caracteres; ela deve ter ao menos %3, até o fim do último preço</source>
        <translation>Line %1: the quote line has %2 characters; it must have at least %3, up to the end of the last price</translation>
    </message>
    <message>
        <source>Linha %1: preço médio &apos;%2&apos; está fora do intervalo aceito (de -%3 a %3)</source>
        <translation>Line %1: average price &apos;%2&apos; is outside the accepted range (-%3 to %3)</translation>
    </message>
    <message>
        <source>Linha %1: último preço &apos;%2&apos; está fora do intervalo aceito (de -%3 a %3)</source>
        <translation>Line %1: last price &apos;%2&apos; is outside the accepted range (-%3 to %3)</translation>
    </message>
    <message>
        <source>Linha %1: código de negociação (caracteres 13 a 24) em branco</source>
        <translation>Line %1: the ticker code (characters 13 to 24) is blank</translation>
    </message>
    <message>
        <source>Linha %1: a parte do arquivo das linhas %2 a %1 tem %3 linhas, mas o seu registro final (trailer) indica %4</source>
        <translation>Line %1: the part of the file from line %2 to %1 has %3 lines, but its trailer says %4</translation>
    </message>
    <message>
        <source>Linha %1: a linha tem mais de %2 caracteres; as linhas de um arquivo de cotações têm 245</source>
        <translation>Line %1: the line has more than %2 characters; the lines of a quotes file have 245</translation>
    </message>
</context>
<context>
    <name>ImportEngine</name>
    <message>
        <source>erro desconhecido</source>
        <translation>unknown error</translation>
    </message>
    <message>
        <source>O arquivo não tem o registro final (trailer); nada foi importado.</source>
        <translation>The file has no trailer record; nothing was imported.</translation>
    </message>
    <message>
        <source>O arquivo mudou depois de verificado: a verificação contou %1 linhas (%2 cotações), a importação leu %3 linhas (%4 cotações).</source>
        <translation>The file changed after it was checked: the check counted %1 lines (%2 quotes), the import read %3 lines (%4 quotes).</translation>
    </message>
    <message>
        <source>A importação foi interrompida antes de apagar qualquer cotação; nada foi alterado no servidor.</source>
        <translation>The import was stopped before any quote was deleted; nothing was changed on the server.</translation>
    </message>
    <message>
        <source>O servidor guarda cotações até %1, depois do fim deste arquivo (%2), que a importação apagaria; nada foi importado.</source>
        <translation>The server holds quotes up to %1, after the end of this file (%2), which the import would delete; nothing was imported.</translation>
    </message>
    <message>
        <source>Esperando a importação de %2 (cliente %1, desde %3) terminar; até %4 s.</source>
        <translation>Waiting for the import of %2 (client %1, since %3) to finish; up to %4 s.</translation>
    </message>
    <message>
        <source>Esperando a outra importação terminar; até %1 s.</source>
        <translation>Waiting for the other import to finish; up to %1 s.</translation>
    </message>
    <message>
        <source>A importação não terminou. O servidor apagou as cotações a partir de %1 e confirmou as das linhas 1 a %2 do arquivo; importe o arquivo novamente para completar o período.</source>
        <translation>The import did not finish. The server deleted the quotes from %1 on and confirmed those of lines 1 to %2 of the file; import the file again to complete the period.</translation>
    </message>
    <message>
        <source>A importação não terminou. O servidor apagou as cotações a partir de %1 e não confirmou nenhuma linha do arquivo; importe o arquivo novamente para completar o período.</source>
        <translation>The import did not finish. The server deleted the quotes from %1 on and confirmed no line of the file; import the file again to complete the period.</translation>
    </message>
    <message>
        <source>O arquivo mudou depois de verificado: a importação leu um conteúdo diferente do que foi verificado.</source>
        <translation>The file changed after it was checked: the import read other contents than the check did.</translation>
    </message>
    <message>
        <source>Esperando a outra importação terminar...</source>
        <translation>Waiting for the other import to end...</translation>
    </message>
    <message>
        <source>Esperando a importação de %2 (%1)...</source>
        <translation>Waiting for the import of %2 (%1)...</translation>
    </message>
    <message>
        <source>A importação não terminou: o servidor recebeu todas as linhas do arquivo, mas não registrou o fim da importação, e o período a partir de %1 consta como incompleto; importe o arquivo novamente.</source>
        <translation>The import did not finish: the server received every line of the file but did not record the end of the import, and the period from %1 on is marked incomplete; import the file again.</translation>
    </message>
</context>
<context>
    <name>ImportHistory</name>
    <message>
        <source>em andamento</source>
        <translation>running</translation>
    </message>
    <message>
        <source>concluída</source>
        <translation>completed</translation>
    </message>
    <message>
        <source>interrompida pelo usuário</source>
        <translation>stopped by the user</translation>
    </message>
    <message>
        <source>falhou</source>
        <translation>failed</translation>
    </message>
    <message>
        <source>interrompida (a conexão caiu)</source>
        <translation>cut off (the connection dropped)</translation>
    </message>
    <message>
        <source>(arquivo sem nome)</source>
        <translation>(file without a name)</translation>
    </message>
    <message>
        <source>período incompleto desde %1: importe o arquivo novamente</source>
        <translation>period incomplete from %1: import the file again</translation>
    </message>
    <message>
        <source>INÍCIO</source>
        <translation>STARTED</translation>
    </message>
    <message>
        <source>CLIENTE</source>
        <translation>CLIENT</translation>
    </message>
    <message>
        <source>ARQUIVO</source>
        <translation>FILE</translation>
    </message>
    <message>
        <source>APAGOU DESDE</source>
        <translation>CLEARED FROM</translation>
    </message>
    <message>
        <source>INSERIDOS</source>
        <translation>INSERTED</translation>
    </message>
    <message>
        <source>ALTERADOS</source>
        <translation>MODIFIED</translation>
    </message>
    <message>
        <source>REMOVIDOS</source>
        <translation>REMOVED</translation>
    </message>
    <message>
        <source>LOTES</source>
        <translation>BATCHES</translation>
    </message>
    <message>
        <source>SITUAÇÃO</source>
        <translation>OUTCOME</translation>
    </message>
    <message>
        <source>nada apagado</source>
        <translation>nothing removed</translation>
    </message>
    <message>
        <source>a partir de %1</source>
        <translation>from %1</translation>
    </message>
    <message>
        <source>%1 inserido</source>
        <translation>%1 inserted</translation>
    </message>
    <message>
        <source>%1 inseridos</source>
        <translation>%1 inserted</translation>
    </message>
    <message>
        <source>%1 alterado</source>
        <translation>%1 modified</translation>
    </message>
    <message>
        <source>%1 alterados</source>
        <translation>%1 modified</translation>
    </message>
    <message>
        <source>%1 removido</source>
        <translation>%1 removed</translation>
    </message>
    <message>
        <source>%1 removidos</source>
        <translation>%1 removed</translation>
    </message>
    <message>
        <source>%1 lote</source>
        <translation>%1 batch</translation>
    </message>
    <message>
        <source>%1 lotes</source>
        <translation>%1 batches</translation>
    </message>
    <message>
        <source>Nenhuma importação registrada.</source>
        <translation>No import recorded.</translation>
    </message>
    <message>
        <source>O servidor de aplicação devolveu uma linha do histórico de outra forma (%1)</source>
        <translation>The application server returned a history row of another shape (%1)</translation>
    </message>
</context>
<context>
    <name>PathCheck</name>
    <message>
        <source>é uma pasta, não um arquivo</source>
        <translation>it is a folder, not a file</translation>
    </message>
    <message>
        <source>não é um arquivo comum, mas um pipe (como a entrada padrão)</source>
        <translation>it is not a regular file but a pipe (as standard input is)</translation>
    </message>
    <message>
        <source>não é um arquivo comum, mas um dispositivo</source>
        <translation>it is not a regular file but a device</translation>
    </message>
    <message>
        <source>não é um arquivo comum, mas um soquete</source>
        <translation>it is not a regular file but a socket</translation>
    </message>
    <message>
        <source>não é um arquivo comum</source>
        <translation>it is not a regular file</translation>
    </message>
</context>
<context>
    <name>QuotesFile</name>
    <message>
        <source>O arquivo ZIP &apos;%1&apos; não contém nenhum arquivo.</source>
        <translation>The ZIP archive &apos;%1&apos; holds no file.</translation>
    </message>
    <message>
        <source>O arquivo ZIP &apos;%1&apos; contém %2 arquivos; ele deve conter somente o arquivo de cotações.</source>
        <translation>The ZIP archive &apos;%1&apos; holds %2 files; it must hold the quotes file alone.</translation>
    </message>
    <message>
        <source>O arquivo &apos;%2&apos; do ZIP &apos;%1&apos; está protegido por senha e não pode ser lido.</source>
        <translation>The file &apos;%2&apos; in the ZIP archive &apos;%1&apos; is protected by a password and cannot be read.</translation>
    </message>
    <message>
        <source>A linha %1 do arquivo &apos;%2&apos; tem mais de %3 caracteres; as linhas de um arquivo de cotações têm 245.</source>
        <translation>Line %1 of the file &apos;%2&apos; has more than %3 characters; the lines of a quotes file have 245.</translation>
    </message>
    <message>
        <source>O arquivo ZIP &apos;%1&apos; está incompleto: ele termina antes do fim dos seus dados.</source>
        <translation>The ZIP file &apos;%1&apos; is incomplete: it ends before the end of its data.</translation>
    </message>
    <message>
        <source>O arquivo ZIP &apos;%1&apos; está danificado: os seus dados não conferem com a soma de verificação (CRC) que ele guarda.</source>
        <translation>The ZIP file &apos;%1&apos; is damaged: its data do not match the checksum (CRC) it keeps.</translation>
    </message>
    <message>
        <source>O arquivo ZIP &apos;%1&apos; está danificado ou incompleto: os seus dados não puderam ser lidos como um ZIP.</source>
        <translation>The ZIP file &apos;%1&apos; is damaged or incomplete: its data could not be read as a ZIP.</translation>
    </message>
</context>
<context>
    <name>TfrmImportacao</name>
    <message>
        <source>Detalhes &gt;&gt;</source>
        <translation>Details &gt;&gt;</translation>
    </message>
    <message>
        <source>Detalhes &lt;&lt;</source>
        <translation>Details &lt;&lt;</translation>
    </message>
    <message>
        <source>Importação de Dados da Bolsa de Valores</source>
        <translation>Stock Exchange Data Import</translation>
    </message>
    <message>
        <source>Arquivo Origem</source>
        <translation>Source File</translation>
    </message>
    <message>
        <source>Período:</source>
        <translation>Period:</translation>
    </message>
    <message>
        <source>Registros importados:</source>
        <translation>Records imported:</translation>
    </message>
    <message>
        <source>Registros agrupados:</source>
        <translation>Records grouped:</translation>
    </message>
    <message>
        <source>Parar</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Pesquisar</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>Importar</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>O arquivo não tem o registro final (trailer) com o total de linhas e pode estar incompleto. Importar assim mesmo?</source>
        <translation>The file has no trailer record with its line count and may be incomplete. Import it anyway?</translation>
    </message>
    <message>
        <source>O servidor guarda cotações até %1, depois do fim deste arquivo (%2); a importação vai apagá-las. Importar assim mesmo?</source>
        <translation>The server holds quotes up to %1, after the end of this file (%2); the import will delete them. Import anyway?</translation>
    </message>
    <message>
        <source>A importação em andamento precisa terminar antes que a tela seja fechada. Para interrompê-la, use o botão Parar.</source>
        <translation>The running import must end before the screen can be closed. To stop it, use the Stop button.</translation>
    </message>
    <message>
        <source>sem conexão com o servidor</source>
        <translation>no connection to the server</translation>
    </message>
    <message>
        <source>erro desconhecido</source>
        <translation>unknown error</translation>
    </message>
    <message>
        <source>O histórico de importações não pôde ser lido; não se sabe se a base tem períodos incompletos.</source>
        <translation>The import history could not be read; whether the store has incomplete periods is not known.</translation>
    </message>
    <message>
        <source>(%1 períodos incompletos no histórico)</source>
        <translation>(%1 incomplete periods in the history)</translation>
    </message>
    <message>
        <source>Ver histórico</source>
        <translation>Show the history</translation>
    </message>
    <message>
        <source>Histórico de importações</source>
        <translation>Import history</translation>
    </message>
    <message>
        <source>O histórico de importações não pôde ser lido: %1</source>
        <translation>The import history could not be read: %1</translation>
    </message>
    <message>
        <source>O servidor não guarda histórico de importações.</source>
        <translation>The server keeps no import history.</translation>
    </message>
    <message>
        <source>Outra importação está em andamento neste servidor; nada foi apagado. Esperar que ela termine para então importar este arquivo?</source>
        <translation>Another import is running on this server; nothing was deleted. Wait for it to end and then import this file?</translation>
    </message>
    <message>
        <source>Outra importação está em andamento neste servidor: %2, do cliente %1, desde %3; nada foi apagado. Esperar que ela termine para então importar este arquivo?</source>
        <translation>Another import is running on this server: %2, from the client %1, since %3; nothing was deleted. Wait for it to end and then import this file?</translation>
    </message>
    <message>
        <source>Documentos de Texto (*.txt)|*.txt</source>
        <translation>Text Documents (*.txt)|*.txt</translation>
    </message>
    <message>
        <source>Período incompleto desde %1: %2, %3.
Importe esse arquivo novamente para completar o período.</source>
        <translation>Period incomplete from %1: %2, %3.
Import that file again to make the period whole.</translation>
    </message>
</context>
<context>
    <name>msgPadrao</name>
    <message>
        <source>Caminho do arquivo inválido</source>
        <translation>Invalid file path</translation>
    </message>
    <message>
        <source>Caminho do arquivo deve ser informado.</source>
        <translation>The file path must be given.</translation>
    </message>
    <message>
        <source>Importação concluida.</source>
        <translation>Import completed.</translation>
    </message>
    <message>
        <source>O arquivo não é válido ou não possui todos os dados necessários.</source>
        <translation>The file is not valid or does not hold all the data needed.</translation>
    </message>
    <message>
        <source>Importando dados...</source>
        <translation>Importing data...</translation>
    </message>
    <message>
        <source>Importação finalizada pelo usuário.</source>
        <translation>Import ended by the user.</translation>
    </message>
    <message>
        <source>Parar importação? </source>
        <translation>Stop the import? </translation>
    </message>
</context>
<context>
    <name>quotes</name>
    <message>
        <source>mês</source>
        <translation>month</translation>
    </message>
    <message>
        <source>preço médio</source>
        <translation>average price</translation>
    </message>
    <message>
        <source>preço do último negócio</source>
        <translation>last price</translation>
    </message>
    <message>
        <source>Linha %1: %2 &apos;%3&apos; %4</source>
        <translation>Line %1: %2 &apos;%3&apos; %4</translation>
    </message>
    <message>
        <source>%1 &apos;%2&apos; %3</source>
        <translation>%1 &apos;%2&apos; %3</translation>
    </message>
    <message>
        <source>está fora do intervalo</source>
        <translation>is out of range</translation>
    </message>
    <message>
        <source>não é um número inteiro</source>
        <translation>is not a whole number</translation>
    </message>
    <message>
        <source>não é um número</source>
        <translation>is not a number</translation>
    </message>
</context>
</TS>
