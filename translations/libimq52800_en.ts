<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="pt_BR">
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
